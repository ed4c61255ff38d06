#include "PageFactory.h"

#include "CAPOptionsView.h"
#include "CAboutView.h"
#include "CAccessPointView.h"
#include "CAdvancedView.h"
#include "CDefaultView.h"
#include "CDiagView.h"
#include "CDeviceSetupView.h"
#include "CPLCOptionsView.h"
#include "CPreferenceView.h"

CPageView* CreatePage(ePage kind, const sPageContext& context)
{
    switch (kind) {
    case ePage::Map:
        return new CDefaultView(context);
    case ePage::Detailed:
        return new CDiagView(context);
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
    case ePage::APOptions:
        return new CAPOptionsView(context);
    case ePage::Preference:
        return new CPreferenceView(context);
    }
    return nullptr;
}
