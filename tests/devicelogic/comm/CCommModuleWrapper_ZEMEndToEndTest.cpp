// The main application's wrappers against the real Halvex in a test namespace
// and simulated adapters on the veth peers: the network key read from each
// adapter's PIB, and the identity frames as the peer receives them.
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "EndToEndTimings.h"
#include "SimInNetwork.h"
#include "SimRunner.h"
#include "devicelogic/comm/engine/CClientIPC.h"
#include "devicelogic/comm/CCommModuleWrapper.h"
#include "devicelogic/comm/CCommModuleWrapper_ZEM.h"
#include "devicelogic/comm/LldpTlvs.h"
#include "devicelogic/comm/FrameBytes.h"
#include "fixtures/TestEnv.h"
#include "fixtures/images/NvmImageBuilder.h"
#include "fixtures/netns/CTestHalvex.h"
#include "platform/CPipe.h"

using namespace std::chrono_literals;
namespace fx = halvex::test;

namespace {

using commtest::M;

plcsim::Mac DeviceMac(uint8_t n) { return {0x00, 0xB0, 0x52, 0x00, 0x02, n}; }

plcsim::Key KeyOf(uint8_t n)
{
    plcsim::Key k{};
    for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<uint8_t>(n * 16 + i);
    return k;
}

// A block of the chip's form the parameter-block library accepts, key at 100 of the PIB.
std::vector<uint8_t> PibFor(int32_t chip, const plcsim::Key& nmk)
{
    if (chip == 3 || chip == 0x2B46) {
        auto pib = chip == 3 ? fx::MakeOskelPib() : fx::MakeBrivoPib();
        std::copy(nmk.begin(), nmk.end(), pib.begin() + 100);
        fx::FixPlainPibChecksum(pib);
        return pib;
    }
    auto image = fx::MakeNvmImage(chip == 0x2E350F ? fx::kEttrinPibLength : fx::kCaldraPibLength);
    std::copy(nmk.begin(), nmk.end(), fx::FixturePib(image).begin() + 100);
    fx::FixNvmChecksums(image);
    return image;
}

struct Adapter {
    uint8_t n;
    int32_t chip;
};
// One per PIB form and transfer path; 0x2B46 keeps a Brivo-form block.
constexpr Adapter kAdapters[] = {{1, 3}, {2, 0x2B46}, {3, 0x2C97FC}, {4, 0x2E350F}};

// One network, one Halvex and one simulator for the whole suite.
struct Environment {
    std::unique_ptr<netns::CTestNetwork> network;
    std::optional<netns::CTestHalvex> halvex;
    plcsim::SimRunner runner;
    std::unique_ptr<CClientIPC> ipc;
    std::unique_ptr<CDeviceMMEManager> engine;
    std::unique_ptr<CDeviceMMEManager_ZEM> zem;
    std::unique_ptr<CTimerManager> timers;
    std::unique_ptr<CCommModuleWrapper> wrapper;
    std::unique_ptr<CCommModuleWrapper_ZEM> wrapperZem;
    std::string failure; // why the set-up failed, empty when it worked

    _MacAddress Nic(int pair) const { return M(network->Pairs()[pair].dutMac); }

    void Start()
    {
        halvex.emplace(*network, fx::BinDir() + "/Halvex");
        if (!halvex->Started()) {
            failure = "no runtime folder";
            return;
        }
        for (const Adapter& a : kAdapters) {
            plcsim::SimDeviceConfig c;
            c.port = network->Pairs()[0].peerInterface;
            c.mac = DeviceMac(a.n);
            c.chipId = a.chip;
            c.nmk = KeyOf(a.n);
            c.pib = PibFor(a.chip, c.nmk);
            c.rebootTime = 0ms;
            runner.AddDevice(c);
        }
        std::string error;
        if (!plcsim::StartInPeer(runner, *network, error)) {
            failure = "simulator: " + error;
            return;
        }
        ipc = std::make_unique<CClientIPC>(CPipe::GetInstance(), commtest::EndToEndIpcTimings());
        engine = std::make_unique<CDeviceMMEManager>(*ipc, TakeDeviceServerInitLock, commtest::EndToEndReplyTimings());
        zem = std::make_unique<CDeviceMMEManager_ZEM>(*engine);
        timers = std::make_unique<CTimerManager>();
        wrapper = std::make_unique<CCommModuleWrapper>(*engine, *timers);
        wrapperZem = std::make_unique<CCommModuleWrapper_ZEM>(*zem);
        if (wrapper->InitializeDeviceServer() != MME_OK || wrapper->ListenOnNICs({Nic(0), Nic(1)}) != MME_OK) {
            failure = "device server did not come up";
        }
    }

    ~Environment()
    {
        runner.Stop();
        if (engine) engine->Shutdown();
        wrapperZem.reset();
        wrapper.reset();
        zem.reset();
        engine.reset();
        ipc.reset();
        halvex.reset();
    }
};

class CCommModuleWrapper_ZEMEndToEndTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_env = std::make_unique<Environment>();
        s_env->network = netns::CTestNetwork::Create(s_whyNot, 2);
        if (s_env->network) {
            s_env->Start();
        }
    }

    static void TearDownTestSuite() { s_env.reset(); }

    void SetUp() override
    {
        if (!s_env->network) {
            HALVEX_SKIP_OR_FAIL(s_whyNot);
        }
        ASSERT_EQ(s_env->failure, "");
    }

    sDeviceSelection Selection(const Adapter& a) const
    {
        sDeviceSelection s;
        s.nicMac = s_env->Nic(0);
        s.deviceMac = M(DeviceMac(a.n));
        s.deviceId = a.chip;
        return s;
    }

    static std::unique_ptr<Environment> s_env;
    static std::string s_whyNot;
};

std::unique_ptr<Environment> CCommModuleWrapper_ZEMEndToEndTest::s_env;
std::string CCommModuleWrapper_ZEMEndToEndTest::s_whyNot;

} // namespace

TEST_F(CCommModuleWrapper_ZEMEndToEndTest, NetworkKeyIsReadFromEachAdaptersPIB)
{
    for (const Adapter& a : kAdapters) {
        SCOPED_TRACE(testing::Message() << std::hex << a.chip);
        std::array<uint8_t, 16> nmk{};
        ASSERT_EQ(s_env->wrapperZem->GetNMKFromPIB(Selection(a), nmk), MME_OK);
        EXPECT_EQ(nmk, KeyOf(a.n));
    }
    // Nobody at that address: the whole window, then 25.
    sDeviceSelection absent = Selection(kAdapters[3]);
    absent.deviceMac = M(DeviceMac(9));
    std::array<uint8_t, 16> nmk{};
    EXPECT_EQ(s_env->wrapperZem->GetNMKFromPIB(absent, nmk), MME_TIMEOUT);
}

TEST_F(CCommModuleWrapper_ZEMEndToEndTest, IdentityFramesArriveAsWellFormedLldpWithinTheirSize)
{
    auto peer0 = s_env->network->OpenRawSocket(s_env->network->PeerNamespace(), s_env->network->Pairs()[0].peerInterface);
    auto peer1 = s_env->network->OpenRawSocket(s_env->network->PeerNamespace(), s_env->network->Pairs()[1].peerInterface);
    ASSERT_TRUE(peer0.Valid() && peer1.Valid());

    _MacAddress issued0;
    _MacAddress issued1;
    ASSERT_TRUE(s_env->engine->GetSpoofedMac(s_env->Nic(0), issued0));
    ASSERT_TRUE(s_env->engine->GetSpoofedMac(s_env->Nic(1), issued1));
    s_env->wrapper->SetIdentityText(std::string("ORV ZEM ") + std::string(400, 'x'));
    const std::vector<sIdentityInterface> nics = {
        {issued0, {0, 0xC0A80105}},
        {issued1, std::vector<uint32_t>(300, 0x0A000001)}, // far more than fit
    };
    ASSERT_EQ(s_env->wrapper->SendIdentityFrames(nics), 0);

    const auto isLldp = [](std::span<const uint8_t> f) { return f.size() > 14 && f[12] == 0x88 && f[13] == 0xCC; };
    const auto frame0 = peer0.Receive(3000ms, isLldp);
    const auto frame1 = peer1.Receive(3000ms, isLldp);
    ASSERT_TRUE(frame0 && frame1);
    const struct {
        const std::vector<uint8_t>& frame;
        _MacAddress source;
        size_t addresses;
    } kSeen[] = {{*frame0, issued0, 2}, {*frame1, issued1, IdentityAddressCapacity(255)}};
    for (const auto& s : kSeen) {
        EXPECT_EQ(s.frame.size(), kIdentityFrameLength);
        EXPECT_EQ(_MacAddress(std::span<const uint8_t, 6>(s.frame.data() + 6, 6)), s.source);
        const auto tlvs = commtest::WalkLldp(s.frame);
        ASSERT_TRUE(tlvs) << "not a well-formed TLV list";
        // Chassis, port and TTL first, the end last, as LLDP asks.
        ASSERT_GE(tlvs->size(), 5u);
        EXPECT_EQ((*tlvs)[0].type, 1);
        EXPECT_EQ((*tlvs)[1].type, 2);
        EXPECT_EQ((*tlvs)[2].type, 3);
        EXPECT_EQ(tlvs->back().type, 0);
        EXPECT_EQ(std::count_if(tlvs->begin(), tlvs->end(), [](auto& t) { return t.type == 8; }),
                  static_cast<long>(s.addresses));
        const auto& text = (*tlvs)[tlvs->size() - 2];
        EXPECT_EQ(text.type, 6);
        EXPECT_EQ(text.value.size(), 255u);
        // The first interface's issued MAC names the chassis on both.
        EXPECT_EQ(std::string((*tlvs)[0].value.begin() + 1, (*tlvs)[0].value.begin() + 26),
                  "LAN-MAC=" + [&] {
                      std::string t = issued0.ToString();
                      std::transform(t.begin(), t.end(), t.begin(), ::tolower);
                      return t;
                  }());
    }
}

TEST_F(CCommModuleWrapper_ZEMEndToEndTest, MulticastAndNNIChangesTravelThroughThePIBRoundTrip)
{
    CCommModuleWrapper& comm = *s_env->wrapper;
    CCommModuleWrapper_ZEM& zem = *s_env->wrapperZem;
    const PibAddress group{239, 7, 8, 9};
    const auto devicePib = [&](uint8_t n) {
        return s_env->runner.With([&](plcsim::SimNetwork& net) { return net.Device(DeviceMac(n))->Pib(); });
    };

    // Multicast on a plain block (read module) and an NVM image (module operations).
    for (const Adapter& a : {kAdapters[1], kAdapters[2]}) {
        SCOPED_TRACE(testing::Message() << std::hex << a.chip);
        sPIBBuffer pib;
        ASSERT_EQ(comm.ReadPIB(Selection(a), pib), MME_OK);
        ASSERT_EQ(zem.UpdateMulticastList(Selection(a), pib, std::span(&group, 1)), MME_OK);
        ASSERT_EQ(comm.WritePIB(Selection(a), pib, 0, 0), MME_OK);
        const auto written = devicePib(a.n);
        EXPECT_NE(std::search(written.begin(), written.end(), group.begin(), group.end()), written.end());

        // Read back: already listed, so nothing to add.
        sPIBBuffer again;
        ASSERT_EQ(comm.ReadPIB(Selection(a), again), MME_OK);
        EXPECT_EQ(zem.UpdateMulticastList(Selection(a), again, std::span(&group, 1)), 29);
    }

    // NNI on the Ettrin adapter: a refused threshold writes nothing, a good one
    // reads back from the device's stored block.
    const Adapter ettrin = kAdapters[3];
    sPIBBuffer pib;
    ASSERT_EQ(comm.ReadPIB(Selection(ettrin), pib), MME_OK);
    EXPECT_EQ(zem.SetNNIConfig(Selection(ettrin), pib, 1, 64), MME_OUT_OF_RANGE);
    ASSERT_EQ(zem.SetNNIConfig(Selection(ettrin), pib, 1, 20), MME_OK);
    ASSERT_EQ(comm.WritePIB(Selection(ettrin), pib, 0, 0), MME_OK);
    sPIBBuffer back;
    ASSERT_EQ(comm.ReadPIB(Selection(ettrin), back), MME_OK);
    int enable = -1;
    int threshold = -1;
    ASSERT_EQ(zem.GetNNIConfig(Selection(ettrin), back, enable, threshold), MME_OK);
    EXPECT_EQ(enable, 1);
    EXPECT_EQ(threshold, 20);
    EXPECT_EQ(zem.GetNNIConfig(Selection(kAdapters[2]), back, enable, threshold), MME_NOT_SUPPORTED);
}
