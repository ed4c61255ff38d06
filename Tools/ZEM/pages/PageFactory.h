#pragma once
// Makes the page of a navigation-tree item.

#include "CPageView.h"

// The new page of `kind`, not yet built (the splitter runs its initial
// update once it is placed); nullptr for a page this build has none of.
CPageView* CreatePage(ePage kind, const sPageContext& context);
