#include "devicelogic/comm/CCommModuleWrapper_ZEM.h"

CCommModuleWrapper_ZEM& CCommModuleWrapper_ZEM::GetInstance()
{
    static CCommModuleWrapper_ZEM wrapper(CDeviceMMEManager_ZEM::GetInstance());
    return wrapper;
}
