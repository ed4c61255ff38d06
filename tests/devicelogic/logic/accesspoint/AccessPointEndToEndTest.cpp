// Access points end to end: the facade in the main program's order with the
// real Halvex in the device namespace, and the fake access point apsim on the
// veth peer, which learns the client, gets an address by RARP and serves its
// command port. A recorder beside apsim checks that nothing else went out.
#include <atomic>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "ApSimProcess.h"
#include "tests/devicelogic/logic/LogicTestStack.h"
#include "fixtures/TestEnv.h"
#include "fixtures/netns/CTestHalvex.h"
#include "fixtures/netns/TestNetworkOrSkip.h"

using namespace std::chrono_literals;
namespace fx = halvex::test;

namespace {

constexpr uint32_t IP(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return a << 24 | b << 16 | c << 8 | d; }
constexpr char kPassphrase[] = "apsim-passphrase";
constexpr char kNewKey[] = "correct horse battery";

_MacAddress M(const netns::Mac& m) { return _MacAddress(m.data()); }

// Every frame arriving on the access point's end, in the background.
class Recorder {
public:
    explicit Recorder(netns::CRawSocket socket) : m_socket(std::move(socket))
    {
        m_thread = std::thread([this] {
            while (!m_stop) {
                if (auto frame = m_socket.Receive(100ms)) {
                    std::lock_guard lock(m_lock);
                    m_frames.push_back(std::move(*frame));
                }
            }
        });
    }
    ~Recorder() { Stop(); }
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    std::vector<std::vector<uint8_t>> Frames()
    {
        std::lock_guard lock(m_lock);
        return m_frames;
    }

private:
    netns::CRawSocket m_socket;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_lock;
    std::vector<std::vector<uint8_t>> m_frames;
};

class AccessPointEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HALVEX_TEST_NETWORK_OR_SKIP(m_network, 1);
        const auto& pair = m_network->Pairs()[0];
        Ip(m_network->DutNamespace(), {"addr", "add", "192.168.77.1/24", "dev", pair.dutInterface});
        // Two neighbours of the access point's end that answer ARP but are not it.
        Ip(m_network->PeerNamespace(), {"addr", "add", "192.168.77.2/24", "dev", pair.peerInterface});
        Ip(m_network->PeerNamespace(), {"addr", "add", "192.168.77.4/24", "dev", pair.peerInterface});
        m_recorder.emplace(m_network->OpenRawSocket(m_network->PeerNamespace(), pair.peerInterface));
        m_halvex.emplace(*m_network, fx::BinDir() + "/Halvex");
        ASSERT_TRUE(m_halvex->Started());
        m_ap.emplace(*m_network, fx::BinDir() + "/apsim", 300ms, ApOptions());
        ASSERT_TRUE(m_ap->Ready());
        Build();
        MainProgramStart();
    }

    // Switches apsim starts with.
    virtual std::vector<std::string> ApOptions() const { return {}; }

    void TearDown() override
    {
        m_stack.Shutdown();
        m_ap.reset();
        m_halvex.reset();
        m_recorder.reset();
    }

    void Ip(const std::string& ns, const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{netns::FindIp(), "-n", ns};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_EQ(netns::RunCommand(argv), 0);
    }

    void Build()
    {
        m_stack.Build({}, [](LogicTimings& t) {
            t.apReplyWaitMs = 2000; // 10000 in production
            t.apSilenceS = 2;       // 6 in production
            // Used addresses are probed again within the test (20, 30 and 40 s in production).
            t.assign.ageProbeS = 2;
            t.assign.ageReprobeS = 3;
            t.assign.ageDropS = 5;
        });
        m_facade = m_stack.facade.get();
        m_operation = m_stack.operation.get();
    }

    // Threads started here (poll, timers, sessions) live in the device namespace.
    void InDut(const std::function<void()>& fn)
    {
        ASSERT_TRUE(m_network->RunInNamespace(m_network->DutNamespace(), fn));
    }

    void MainProgramStart()
    {
        InDut([&] {
            m_facade->RegisterStatusCallback([this](int, std::string text) {
                std::lock_guard lock(m_statusLock);
                m_status.push_back(std::move(text));
            });
            m_facade->RegisterRawFrameCallback();
            m_facade->RegisterAPRxCallback();
            m_facade->SetAPIdentity("ORV ZEM 7.0.0");
            m_facade->SetAPCommandLogFile(LogPath());
            EXPECT_EQ(m_facade->StartPollingForAPLocalDevices(300), 0);
            m_facade->StartTimerThread();
            ASSERT_EQ(m_facade->InitializeAllEngines(), 0);
            std::vector<_MacAddress> macs;
            for (const sNICInfo& nic : m_facade->GetNICList()) macs.push_back(nic.nicMac);
            ASSERT_FALSE(macs.empty());
            EXPECT_EQ(m_facade->ListenOnNICs(macs), 0);
            m_facade->SinglePoll(macs);
            EXPECT_EQ(m_facade->InitializeInterfaceInfo(), 0);
        });
    }

    std::string LogPath() const { return m_halvex->RuntimeDir() + "/APConfigCmdLog.log"; }
    _MacAddress ApMac() const { return M(m_network->Pairs()[0].peerMac); }

    std::optional<sDeviceInfoEx> Listed()
    {
        std::vector<sDeviceInfoEx> list;
        m_facade->GetLocalAPDeviceList(list);
        for (const auto& ap : list) {
            if (ap.apMac == ApMac()) return ap;
        }
        return std::nullopt;
    }
    // The access point once it is listed with `address`.
    bool AwaitAddress(uint32_t address, std::chrono::milliseconds timeout = 15s)
    {
        for (auto end = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < end;) {
            const auto ap = Listed();
            if (ap && ap->telnet.apIp == address) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    bool AwaitGone()
    {
        for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;) {
            if (!Listed()) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    bool AwaitIdle()
    {
        for (auto end = std::chrono::steady_clock::now() + 3s; std::chrono::steady_clock::now() < end;) {
            if (m_operation->GetAPState(ApMac()) == 0) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    sAPRequest Request() const
    {
        sAPRequest r;
        r.nicMac = M(m_network->Pairs()[0].dutMac);
        r.apMac = ApMac();
        return r;
    }
    int Read(sAPConfigInfo& config)
    {
        int result = -100;
        InDut([&] { result = m_facade->GetTelnetSocketDataFrmDevice(Request(), config); });
        return result;
    }
    int Write(const sAPConfigParam& settings)
    {
        int result = -100;
        InDut([&] { result = m_facade->SetAPConfigData(Request(), settings); });
        return result;
    }

    // The access point's kernel entry for the host, from its ARP table.
    std::string NeighbourOfHost()
    {
        std::string mac;
        m_network->RunInNamespace(m_network->PeerNamespace(), [&] {
            std::ifstream table("/proc/thread-self/net/arp");
            std::string line;
            while (std::getline(table, line)) {
                std::istringstream fields(line);
                std::string ip, type, flags, hw;
                fields >> ip >> type >> flags >> hw;
                if (ip == "192.168.77.1") mac = hw;
            }
        });
        return mac;
    }

    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::unique_ptr<netns::CTestNetwork> m_network;
    std::optional<Recorder> m_recorder;
    std::optional<netns::CTestHalvex> m_halvex;
    std::optional<apsim::ApSimProcess> m_ap;
    logictest::LogicTestStack m_stack;
    CZEMOperation* m_operation = nullptr;
    CZEMLogicWrapper* m_facade = nullptr;
    std::mutex m_statusLock;
    std::vector<std::string> m_status;
};

} // namespace

TEST_F(AccessPointEndToEndTest, AssignedThenReadWrittenAndFaultsEndTheirSessions)
{
    // .1 is the host, .2 and .4 answer ARP: the first free address is .3.
    ASSERT_TRUE(AwaitAddress(IP(192, 168, 77, 3))) << "apsim: " << m_ap->Address();
    EXPECT_EQ(m_ap->Address(), "192.168.77.3");
    const auto listed = Listed();
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->deviceId, 0xAA55);
    EXPECT_EQ(listed->Text(), "Quarvelist AP-7 1.0");

    sAPConfigInfo config;
    EXPECT_EQ(Read(config), 0);
    EXPECT_STREQ(config.ssid, "Net1");
    EXPECT_STREQ(config.authType, "WPA2-PSK");
    EXPECT_STREQ(config.authParameter, "PSKAuthentication");
    EXPECT_STREQ(config.passPhrase, kPassphrase);
    ASSERT_TRUE(AwaitIdle());

    EXPECT_EQ(Write({"Lab Net", kNewKey, "WPA/WPA2-PSK"}), 0);
    ASSERT_TRUE(AwaitIdle());
    EXPECT_EQ(Read(config), 0);
    EXPECT_STREQ(config.ssid, "Lab Net");
    EXPECT_STREQ(config.authType, "WPA/WPA2-PSK");
    EXPECT_STREQ(config.passPhrase, kNewKey);
    ASSERT_TRUE(AwaitIdle());

    ASSERT_TRUE(m_ap->Switch("fail 1"));
    EXPECT_EQ(Read(config), -1);
    ASSERT_TRUE(AwaitIdle());
    EXPECT_EQ(Write({"Other", "", "Open"}), -1);
    ASSERT_TRUE(AwaitIdle());
    ASSERT_TRUE(m_ap->Switch("fail 0"));

    ASSERT_TRUE(m_ap->Switch("silent 1"));
    EXPECT_EQ(Read(config), 38);
    ASSERT_TRUE(AwaitIdle()) << "a timed-out read leaves the access point busy";
    ASSERT_TRUE(m_ap->Switch("silent 0"));
    EXPECT_EQ(Read(config), 0);
    EXPECT_STREQ(config.ssid, "Lab Net");
    ASSERT_TRUE(AwaitIdle());

    ASSERT_TRUE(m_ap->Switch("close-without-bye 1"));
    EXPECT_EQ(Read(config), 0);
    EXPECT_TRUE(AwaitIdle()) << "a close without BYE leaves the access point busy";

    // Announcements that are not for this client never erase the access point;
    // once it falls silent it leaves the list.
    ASSERT_TRUE(m_ap->Switch("lldp-multicast 1"));
    std::this_thread::sleep_for(700ms);
    EXPECT_TRUE(Listed());
    EXPECT_TRUE(AwaitGone());

    m_recorder->Stop();
    // Only the four captured types and the command port reached the access point's end.
    std::set<std::string> seen;
    for (const auto& f : m_recorder->Frames()) {
        ASSERT_GE(f.size(), 14u);
        const uint16_t type = static_cast<uint16_t>(f[12] << 8 | f[13]);
        if (type == 0x0800) {
            ASSERT_GE(f.size(), 38u);
            const size_t ihl = (f[14] & 0x0F) * 4u;
            ASSERT_EQ(f[23], 6) << "IPv4 that is not TCP";
            ASSERT_GE(f.size(), 14 + ihl + 4);
            const uint16_t sport = static_cast<uint16_t>(f[14 + ihl] << 8 | f[15 + ihl]);
            const uint16_t dport = static_cast<uint16_t>(f[16 + ihl] << 8 | f[17 + ihl]);
            EXPECT_TRUE(sport == 8888 || dport == 8888) << sport << " > " << dport;
            seen.insert("tcp");
        } else {
            EXPECT_TRUE(type == 0x88CC || type == 0x0806 || type == 0x8035 || type == 0x88E1) << std::hex << type;
            seen.insert(std::to_string(type));
        }
    }
    EXPECT_EQ(seen, (std::set<std::string>{"tcp", std::to_string(0x88CC), std::to_string(0x0806),
                                           std::to_string(0x8035), std::to_string(0x88E1)}));

    // The probes never taught the access point a wrong MAC for the host.
    EXPECT_EQ(NeighbourOfHost(), "00:1b:21:0a:00:10");

    const std::string log = ReadFile(LogPath());
    EXPECT_NE(log.find("-->> Time: "), std::string::npos);
    EXPECT_EQ(log.find(kPassphrase), std::string::npos);
    EXPECT_EQ(log.find(kNewKey), std::string::npos);
    std::lock_guard lock(m_statusLock);
    for (const auto& line : m_status) {
        EXPECT_EQ(line.find(kNewKey), std::string::npos) << line;
        EXPECT_EQ(line.find(kPassphrase), std::string::npos) << line;
    }
}

class BroadcastRarpEndToEndTest : public AccessPointEndToEndTest {
protected:
    std::vector<std::string> ApOptions() const override { return {"--switch", "rarp-broadcast 1"}; }
};

TEST_F(BroadcastRarpEndToEndTest, ABroadcastRarpIsNotAnswered)
{
    // Learnt and probed for, but a RARP request not addressed to this client gets no address.
    EXPECT_FALSE(AwaitAddress(IP(192, 168, 77, 3), 4s));
    EXPECT_EQ(m_ap->Address(), "none");
    ASSERT_TRUE(m_ap->Switch("rarp-broadcast 0"));
    EXPECT_TRUE(AwaitAddress(IP(192, 168, 77, 3)));
}

// Only the kernel answers ARP on the access point's end, and a veth does not
// pad its replies: the device server hands them over as 60-byte frames, so the
// neighbours' addresses are still taken as used.
class KernelArpEndToEndTest : public AccessPointEndToEndTest {
protected:
    std::vector<std::string> ApOptions() const override { return {"--switch", "arp-reply 0"}; }
};

TEST_F(KernelArpEndToEndTest, AddressesAnsweredUnpaddedAreSkipped)
{
    ASSERT_TRUE(AwaitAddress(IP(192, 168, 77, 3))) << "apsim: " << m_ap->Address();
    EXPECT_EQ(m_ap->Address(), "192.168.77.3");
}
