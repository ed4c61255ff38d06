// libpcap capture on a real veth end: the filter and the VLAN re-check on
// arriving frames, sends reaching the peer but never our own capture, MAC
// query, a ring that keeps a burst, sends that wait while the link is
// behind, a capture thread that stops when closed, and one that outlives a
// failing sink or its interface going down and up.

#include "DeviceServerModule/CPcapWrapper.h"

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "DeviceServerModule/TestFrames.h"
#include "fixtures/TestEnv.h"
#include "fixtures/netns/CTestNetwork.h"
#include "fixtures/netns/TestNetworkOrSkip.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

using devservertest::Frame;

struct Collector {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Bytes> frames;

    void Add(std::span<const std::uint8_t> frame)
    {
        std::lock_guard guard(lock);
        frames.emplace_back(frame.begin(), frame.end());
        changed.notify_all();
    }
    // Waits until a frame with this tag arrived or the time ran out.
    bool WaitForTag(std::uint8_t tag, std::chrono::milliseconds timeout)
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, timeout, [&] {
            return std::any_of(frames.begin(), frames.end(), [&](const Bytes& f) { return f.size() > 14 && f[14] == tag; });
        });
    }
};

// A test network whose device end the wrapper has open, and a raw socket on
// the peer end.
class PcapWrapperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HALVEX_TEST_NETWORK_OR_SKIP(network, 1);
        network->RunInNamespace(network->DutNamespace(), [&] { handle = pcap.Open(Pair().dutInterface); });
        ASSERT_NE(handle, nullptr);
        peer = network->OpenRawSocket(network->PeerNamespace(), Pair().peerInterface);
        ASSERT_TRUE(peer.Valid());
    }
    void TearDown() override { CloseCapture(); }

    const netns::CTestNetwork::Pair& Pair() const { return network->Pairs().front(); }
    // Returns only once the capture thread has ended.
    void CloseCapture()
    {
        if (handle != nullptr) {
            pcap.Close(std::exchange(handle, nullptr));
        }
    }

    std::unique_ptr<netns::CTestNetwork> network;
    CPcapWrapper pcap;
    CaptureHandle handle = nullptr;
    netns::CRawSocket peer;
    Collector collected;   // outlives the capture thread, which TearDown ends
};

TEST_F(PcapWrapperTest, CapturesFilteredFramesAndSendsToThePeer)
{
    const auto& pair = Pair();
    _MacAddress mac;
    bool macRead = false;
    network->RunInNamespace(network->DutNamespace(), [&] { macRead = pcap.GetAdapterMAC(pair.dutInterface, mac); });
    ASSERT_TRUE(macRead);
    EXPECT_TRUE(std::equal(pair.dutMac.begin(), pair.dutMac.end(), std::begin(mac.addr)));

    pcap.StartCapture(handle, [&](CaptureHandle, std::span<const std::uint8_t> f) { collected.Add(f); });

    Bytes tagged = Frame(pair.dutMac, pair.peerMac, 0x8100, 64, 0);
    tagged[14] = 0x00;
    tagged[15] = 0x05;
    tagged[16] = 0x88;
    tagged[17] = 0xE1;
    tagged[18] = 3;
    ASSERT_TRUE(peer.Send(Frame(pair.dutMac, pair.peerMac, 0x0800, 60, 1)));
    ASSERT_TRUE(peer.Send(tagged));
    ASSERT_TRUE(peer.Send(Frame({0x02, 0x1B, 0x21, 0x0A, 0x00, 0x99}, pair.peerMac, 0x88E1, 60, 2)));
    // Sent last: once it is in, the frames before it have been seen or dropped.
    ASSERT_TRUE(peer.Send(Frame(pair.dutMac, pair.peerMac, 0x0806, 60, 4)));
    ASSERT_TRUE(collected.WaitForTag(4, std::chrono::seconds(3)));

    // Our own send reaches the peer whole and is not captured back.
    const Bytes out = Frame(pair.peerMac, pair.dutMac, 0x88E1, 60, 5);
    EXPECT_EQ(pcap.SendPacket(handle, out), 0);
    const auto atPeer = peer.Receive(std::chrono::seconds(2), [](auto f) { return f.size() > 14 && f[14] == 5; });
    ASSERT_TRUE(atPeer.has_value());
    EXPECT_EQ(*atPeer, out);
    EXPECT_FALSE(collected.WaitForTag(5, std::chrono::milliseconds(200)));

    CloseCapture();
    std::lock_guard guard(collected.lock);
    std::vector<int> tags;
    for (const auto& f : collected.frames) {
        tags.push_back(f[14]);
    }
    // Promiscuous: a frame for another station (tag 2) is captured too.
    EXPECT_EQ(tags, (std::vector<int>{2, 4}));
}

TEST_F(PcapWrapperTest, AFailingSinkLosesOneFrameNotTheCapture)
{
    const auto& pair = Pair();
    pcap.StartCapture(handle, [&](CaptureHandle, std::span<const std::uint8_t> f) {
        if (f[14] == 1) {
            throw std::bad_alloc();   // as a sink out of memory would
        }
        collected.Add(f);
    });
    ASSERT_TRUE(peer.Send(Frame(pair.dutMac, pair.peerMac, 0x88E1, 60, 1)));
    ASSERT_TRUE(peer.Send(Frame(pair.dutMac, pair.peerMac, 0x88E1, 60, 2)));
    EXPECT_TRUE(collected.WaitForTag(2, std::chrono::seconds(3)));
}

// Nothing the kernel hands the capture is lost while its thread is away for
// a moment: the ring keeps a burst of many times the frames a client keeps
// in flight, and still takes the longest frame whole.
TEST_F(PcapWrapperTest, TheRingKeepsABurstWhileTheCaptureThreadIsAway)
{
    const auto& pair = Pair();
    constexpr int kBurst = 512;   // below the kernel's input backlog, so none is lost before the ring
    const Bytes longest = Frame(pair.dutMac, pair.peerMac, 0x88E1, 1514, 2, 0x5A);   // the veth's MTU
    // No capture thread yet: every frame waits in the ring.
    for (int i = 0; i < kBurst - 1; ++i) {
        ASSERT_TRUE(peer.Send(Frame(pair.dutMac, pair.peerMac, 0x88E1, 60, 1)));
    }
    ASSERT_TRUE(peer.Send(longest));

    pcap.StartCapture(handle, [&](CaptureHandle, std::span<const std::uint8_t> f) { collected.Add(f); });
    {
        std::unique_lock guard(collected.lock);
        collected.changed.wait_for(guard, std::chrono::seconds(5), [&] { return collected.frames.size() >= kBurst; });
        ASSERT_EQ(collected.frames.size(), std::size_t{kBurst});
        EXPECT_EQ(collected.frames.back(), longest);
    }
    std::uint32_t dropped = 1;
    EXPECT_TRUE(pcap.GetDroppedFrames(handle, dropped));
    EXPECT_EQ(dropped, 0u);
}

// A link slower than the sender (here a rate limit in the interface's
// queue) fills the socket's send buffer; sends wait for room instead of
// dropping frames.
TEST_F(PcapWrapperTest, SendsWaitForRoomWhileTheLinkIsBehind)
{
    const auto& pair = Pair();
    const char* tc = ::access("/usr/sbin/tc", X_OK) == 0 ? "/usr/sbin/tc" : "/sbin/tc";
    if (netns::RunCommand({"/usr/bin/env", "ip", "netns", "exec", network->DutNamespace(), tc, "qdisc", "add", "dev",
                           pair.dutInterface, "root", "tbf", "rate", "40mbit", "burst", "4kb", "latency", "2s"}) != 0) {
        HALVEX_SKIP_OR_FAIL("cannot limit the veth's rate with tc");
    }
    constexpr int kFrames = 400;   // some 600 KB, three times the socket's send buffer
    const Bytes frame = Frame(pair.peerMac, pair.dutMac, 0x88E1, 1514, 7);
    int sent = 0;
    for (int i = 0; i < kFrames; ++i) {
        sent += pcap.SendPacket(handle, frame) == 0 ? 1 : 0;
    }
    EXPECT_EQ(sent, kFrames);
    int received = 0;
    while (received < kFrames &&
           peer.Receive(std::chrono::seconds(2), [](auto f) { return f.size() > 14 && f[14] == 7; })) {
        ++received;
    }
    EXPECT_EQ(received, kFrames);
}

// Takes an interface down or up from inside its namespace.
bool SetLinkUp(const netns::CTestNetwork& network, const std::string& ns, const std::string& name, bool up)
{
    bool done = false;
    network.RunInNamespace(ns, [&] {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq request{};
        std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
        if (fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0) {
            request.ifr_flags = static_cast<short>(up ? (request.ifr_flags | IFF_UP) : (request.ifr_flags & ~IFF_UP));
            done = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
        }
        if (fd >= 0) {
            ::close(fd);
        }
    });
    return done;
}

TEST_F(PcapWrapperTest, CaptureAndSendOutliveTheInterfaceGoingDownAndUp)
{
    const auto& pair = Pair();
    pcap.StartCapture(handle, [&](CaptureHandle, std::span<const std::uint8_t> f) { collected.Add(f); });
    ASSERT_TRUE(peer.Send(Frame(pair.dutMac, pair.peerMac, 0x88E1, 60, 1)));
    ASSERT_TRUE(collected.WaitForTag(1, std::chrono::seconds(3)));

    ASSERT_TRUE(SetLinkUp(*network, network->DutNamespace(), pair.dutInterface, false));
    ASSERT_TRUE(SetLinkUp(*network, network->DutNamespace(), pair.dutInterface, true));
    // Sent again until one is in: the link may take a moment to carry frames.
    bool captured = false;
    for (int i = 0; i < 50 && !captured; ++i) {
        ASSERT_TRUE(peer.Send(Frame(pair.dutMac, pair.peerMac, 0x88E1, 60, 2)));
        captured = collected.WaitForTag(2, std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(captured);
    const Bytes out = Frame(pair.peerMac, pair.dutMac, 0x88E1, 60, 3);
    EXPECT_EQ(pcap.SendPacket(handle, out), 0);
    EXPECT_TRUE(peer.Receive(std::chrono::seconds(2), [](auto f) { return f.size() > 14 && f[14] == 3; }).has_value());
}

} // namespace
