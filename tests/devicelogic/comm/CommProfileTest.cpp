// The test runner's profile of the comm module: chosen once, and bounded
// like the main program's (a silent device gives 25, never a wait for ever).
#include "devicelogic/comm/engine/CDeviceMMEManager.h"

#include <gtest/gtest.h>

#include "devicelogic/comm/FakeServerLink.h"
#include "devicelogic/comm/FrameBytes.h"

using namespace std::chrono_literals;
using commtest::M;

namespace {

const ipc::MacBytes kNic{0x00, 0x11, 0x11, 0x11, 0x11, 0x00};
const ipc::MacBytes kIssued{0x02, 0x22, 0x22, 0x22, 0x22, 0x00};
const ipc::MacBytes kDevice{0x00, 0xB0, 0x52, 0x00, 0x00, 0x42};

} // namespace

TEST(CommProfileTest, ChosenOnceThenFixed)
{
    EXPECT_TRUE(CDeviceMMEManager::SelectProfile(CommProfile::TestRunner));
    EXPECT_FALSE(CDeviceMMEManager::SelectProfile(CommProfile::Main));
    EXPECT_TRUE(CDeviceMMEManager::SelectProfile(CommProfile::TestRunner));
}

TEST(CommProfileTest, SilentDeviceEndsAtTheTransactionBound)
{
    commtest::FakeServerLink link;
    link.nics = {commtest::Nic(kNic, kIssued, "veth0")};
    CommTimings t;
    t.profile = CommProfile::TestRunner;
    t.timerTick = 10ms;
    t.replyWait = 300ms;
    // Windows far beyond the bound: the bound alone ends each wait.
    t.shortWindow = 600s;
    t.longWindow = 600s;
    t.transactionBound = 200ms;
    CDeviceMMEManager engine(link, commtest::FreeInitLock, t);
    ASSERT_EQ(engine.InitializeDeviceServer(), MME_OK);
    EXPECT_EQ(CommTimings{}.transactionBound, 20000ms); // the production bound, whatever the profile

    sDeviceSelection s;
    s.nicMac = M(kNic);
    s.deviceMac = M(kDevice);
    s.deviceId = 0x2E350F;
    sNetworkInfo info;
    EXPECT_EQ(engine.GetRemoteDeviceList(s, info), MME_TIMEOUT);
    EXPECT_TRUE(info.stations.empty());
    EXPECT_EQ(engine.FactoryDefaults(s), MME_TIMEOUT); // a device confirms before it restarts
    EXPECT_EQ(engine.SetDeviceProperty(s, sDeviceProperty{}), MME_TIMEOUT);
    std::array<uint8_t, 16> key{};
    EXPECT_EQ(engine.SetNMK(s, key), MME_TIMEOUT);
    engine.Shutdown();
}
