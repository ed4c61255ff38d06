#pragma once
// The shared records the comm module passes up and down: MAC address, local
// device, interface, station, network and transfer parameters.

#include "platform/MacAddress.h"
#include "platform/SharedRecords.h"
