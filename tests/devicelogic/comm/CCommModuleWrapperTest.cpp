// The wrapper's identity frames: the LAN MAC fixed by the first frame, the
// process id in every chassis text, and the send per interface.
#include "devicelogic/comm/CCommModuleWrapper.h"

#include <gtest/gtest.h>

#include "devicelogic/comm/FakeServerLink.h"
#include "devicelogic/comm/FrameBytes.h"
#include "devicelogic/comm/LldpTlvs.h"

using namespace std::chrono_literals;
using commtest::FakeServerLink;

namespace {

using commtest::M;

const ipc::MacBytes kNic0{0x00, 0x11, 0x11, 0x11, 0x11, 0x00};
const ipc::MacBytes kNic1{0x00, 0x11, 0x11, 0x11, 0x11, 0x01};
const ipc::MacBytes kIssued0{0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
const ipc::MacBytes kIssued1{0x02, 0x22, 0x22, 0x22, 0x22, 0x01};

std::string ChassisText(std::span<const uint8_t> frame)
{
    auto tlvs = commtest::WalkLldp(frame);
    if (!tlvs || tlvs->empty() || (*tlvs)[0].value.size() != 43) return {};
    return std::string((*tlvs)[0].value.begin() + 1, (*tlvs)[0].value.begin() + 41);
}

class CCommModuleWrapperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        link.nics = {commtest::Nic(kNic0, kIssued0, "veth0"), commtest::Nic(kNic1, kIssued1, "veth1")};
        CommTimings t;
        t.replyWait = 300ms;
        t.initLockWait = 300ms;
        t.timerTick = 10ms;
        engine = std::make_unique<CDeviceMMEManager>(link, commtest::FreeInitLock, t);
        wrapper = std::make_unique<CCommModuleWrapper>(*engine, timers, [] { return 0x1A2Bu; });
        ASSERT_EQ(wrapper->InitializeDeviceServer(), MME_OK);
    }

    void TearDown() override { engine->Shutdown(); }

    // The frames sent through the device server, with the MAC they were sent on.
    std::vector<std::pair<ipc::MacBytes, std::vector<uint8_t>>> SentFrames() const
    {
        std::vector<std::pair<ipc::MacBytes, std::vector<uint8_t>>> out;
        for (const auto& m : link.sent) {
            auto tlv = ipc::ParseMessage(m);
            if (!tlv || tlv->type != IPC_ETH_FRAME) continue;
            auto body = ipc::ParseFrameMessage(tlv->payload);
            out.emplace_back(body->mac6, std::vector<uint8_t>(body->frame.begin(), body->frame.end()));
        }
        return out;
    }

    FakeServerLink link;
    CTimerManager timers;
    std::unique_ptr<CDeviceMMEManager> engine;
    std::unique_ptr<CCommModuleWrapper> wrapper;
};

} // namespace

TEST_F(CCommModuleWrapperTest, FirstFrameFixesTheLanMacForEveryLaterFrame)
{
    wrapper->SetIdentityText("ORV ZEM 1.0");
    const std::vector<sIdentityInterface> nics = {
        {M(kIssued0), {0xC0A80105}},
        {M(kIssued1), {0x0A000001, 0x0A000002}},
    };
    ASSERT_EQ(wrapper->SendIdentityFrames(nics), IPC_OK);
    ASSERT_EQ(wrapper->SendIdentityFrames(std::span(nics).subspan(1)), IPC_OK);

    const auto frames = SentFrames();
    ASSERT_EQ(frames.size(), 3u);
    const ipc::MacBytes expectedOn[] = {kIssued0, kIssued1, kIssued1};
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& [on, frame] = frames[i];
        EXPECT_EQ(on, expectedOn[i]);
        ASSERT_EQ(frame.size(), kIdentityFrameLength);
        EXPECT_TRUE(std::equal(on.begin(), on.end(), frame.begin() + 6)) << "source is the issued MAC";
        EXPECT_TRUE(std::all_of(frame.begin(), frame.begin() + 6, [](uint8_t b) { return b == 0xFF; }));
        EXPECT_EQ(ChassisText(frame), "LAN-MAC=00:11:22:33:44:55#IDENT=00001A2B");
        auto tlvs = commtest::WalkLldp(frame);
        ASSERT_TRUE(tlvs);
        const auto& text = (*tlvs)[tlvs->size() - 2].value;
        EXPECT_EQ(std::string(text.begin(), text.end()), "ORV ZEM 1.0");
    }
    EXPECT_EQ(wrapper->LanMac(), M(kIssued0));
}

TEST_F(CCommModuleWrapperTest, InterfacesWithoutAnAddressGetNoFrame)
{
    const struct {
        const char* name;
        std::vector<sIdentityInterface> nics;
        int result;
        size_t frames;
    } kCases[] = {
        {"empty list", {}, 1, 0},
        {"only zero addresses", {{M(kIssued0), {0, 0}}}, 1, 0},
        {"no address last", {{M(kIssued0), {0, 0xC0A80105}}, {M(kIssued1), {}}}, 1, 1},
        {"no address first", {{M(kIssued1), {}}, {M(kIssued0), {0xC0A80105}}}, IPC_OK, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        link.sent.clear();
        EXPECT_EQ(wrapper->SendIdentityFrames(c.nics), c.result);
        EXPECT_EQ(SentFrames().size(), c.frames);
    }
    std::vector<uint8_t> frame;
    const uint32_t zeros[] = {0};
    EXPECT_EQ(wrapper->BuildIdentityFrame(M(kIssued0), M(kIssued0), zeros, frame), 1);
    EXPECT_TRUE(frame.empty());
}
