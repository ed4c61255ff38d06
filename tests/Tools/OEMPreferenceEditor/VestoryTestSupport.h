#pragma once
// Shared pieces of the editor's widget tests (see DesktopTestSupport.h).

#include "fixtures/DesktopTestSupport.h"
#include "fixtures/FileBytes.h"
