#include "PageFactory.h"

#include "CAboutView.h"
#include "CAccessPointView.h"
#include "CAdvancedView.h"
#include "CDefaultView.h"
#include "CDeviceSetupView.h"
#include "CPLCOptionsView.h"

CPageView* CreatePage(ePage kind, const sPageContext& context)
{
    switch (kind) {
    case ePage::Map:
        return new CDefaultView(context);
    case ePage::Detailed:
        // The diagnostics page and its report are not built yet: its tree
        // item is there, choosing it keeps the page shown.
        return nullptr;
    case ePage::DeviceSetup:
        return new CDeviceSetupView(context);
    case ePage::Advanced:
        return new CAdvancedView(context);
    case ePage::Options:
        return new CPLCOptionsView(context);
    case ePage::APMap:
        return new CAccessPointView(context);
    case ePage::About:
        return new CAboutView(context);
    }
    return nullptr;
}
