// The real Halvex inside a test namespace, serving one end of a veth pair,
// with a raw socket on the other end and probe clients over its pipes.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>
#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "DeviceServerModule/ProbeClient.h"
#include "DeviceServerModule/TestFrames.h"
#include "fixtures/FolderEntries.h"
#include "fixtures/OverlaidEtc.h"
#include "fixtures/TempFolder.h"
#include "fixtures/TempRuntimeDir.h"
#include "fixtures/TestEnv.h"
#include "fixtures/netns/CTestNetwork.h"
#include "fixtures/netns/FileCapabilities.h"
#include "fixtures/netns/TestNetworkOrSkip.h"
#include "platform/CDeviceServerLog.h"
#include "platform/CDescriptor.h"
#include "platform/RunProgram.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

const std::string kNic = "00:1B:21:0A:00:10";      // the veth end Halvex serves
const std::string kIssued = "02:1B:21:0A:00:10";   // what the first client is issued there

using devservertest::Hex;

// Filled with 0x3C, so the zero padding of a short frame shows.
Bytes Frame(const netns::Mac& dst, const netns::Mac& src, std::uint16_t type, std::size_t length, std::uint8_t tag)
{
    return devservertest::Frame(dst, src, type, length, tag, 0x3C);
}

// The "CapPrm" and "CapEff" lines of every thread of a process.
std::vector<std::string> CapabilityLines(pid_t pid)
{
    std::vector<std::string> lines;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("CapPrm:") || line.starts_with("CapEff:")) {
                lines.push_back(line);
            }
        }
    }
    return lines;
}

// The program interpreter (the dynamic loader) an ELF file names; empty
// where it names none.
std::string Interpreter(const std::string& program)
{
    std::ifstream in(program, std::ios::binary);
    Elf64_Ehdr header{};
    if (!in.read(reinterpret_cast<char*>(&header), sizeof header) || header.e_ident[EI_CLASS] != ELFCLASS64) {
        return {};
    }
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        in.seekg(static_cast<std::streamoff>(header.e_phoff + i * sizeof segment));
        if (!in.read(reinterpret_cast<char*>(&segment), sizeof segment)) {
            return {};
        }
        if (segment.p_type == PT_INTERP && segment.p_filesz > 1 && segment.p_filesz < 4096) {
            std::string path(segment.p_filesz - 1, '\0');
            in.seekg(static_cast<std::streamoff>(segment.p_offset));
            return in.read(path.data(), static_cast<std::streamsize>(path.size())) ? path : std::string();
        }
    }
    return {};
}

// Starts `program` as the ordinary user (his own group only), traced by the
// calling thread so that it stops right after its exec, with `env` added to
// the environment and standard error into `said`. The trace begins while the
// child is still root, so the kernel grants the file's capabilities at the
// exec as to an untraced start. The child's process id, or -1.
pid_t StartTracedAsUser(const std::string& program, const std::string& env, const std::string& said)
{
    std::vector<std::string> envStore;
    for (char** e = environ; *e != nullptr; ++e) {
        if (!std::string_view(*e).starts_with(env.substr(0, env.find('=') + 1))) {
            envStore.emplace_back(*e);
        }
    }
    envStore.push_back(env);
    std::vector<char*> envp;
    for (auto& e : envStore) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::string path = program;
    char* const argv[] = {path.data(), nullptr};
    const int out = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int in = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (out < 0 || in < 0) {
        return -1;
    }
    const uid_t user = netns::kOrdinaryUser;
    const gid_t group = netns::kOrdinaryGroup;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only system calls here: the parent has threads.
        if (::dup2(in, 0) < 0 || ::dup2(in, 1) < 0 || ::dup2(out, 2) < 0 ||
            ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0 || ::syscall(SYS_setgroups, 0, nullptr) != 0 ||
            ::syscall(SYS_setresgid, group, group, group) != 0 || ::syscall(SYS_setresuid, user, user, user) != 0) {
            ::_exit(126);
        }
        ::execve(path.c_str(), argv, envp.data());
        ::_exit(127);
    }
    ::close(out);
    ::close(in);
    return pid;
}

// Lets a start that the calling thread traces, stopped (at its exec, say),
// run on until it enters socket(AF_PACKET, ...), and leaves it stopped
// there. False when it ended first, or had not got there after a minute
// (then it is killed: a wait for it never hangs).
bool RunToFirstPacketSocket(pid_t pid)
{
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock held(lock);
        if (!changed.wait_for(held, 60s, [&] { return done; })) {
            ::kill(pid, SIGKILL);
        }
    });
    const auto finish = [&](bool there) {
        {
            std::lock_guard held(lock);
            done = true;
        }
        changed.notify_one();
        watchdog.join();
        return there;
    };
    if (::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD) != 0) {
        return finish(false);
    }
    int pass = 0;   // a signal stop's signal, delivered as it goes on
    for (;;) {
        int status = 0;
        if (::ptrace(PTRACE_SYSCALL, pid, nullptr, pass) != 0 || ::waitpid(pid, &status, 0) != pid ||
            !WIFSTOPPED(status)) {
            return finish(false);
        }
        pass = WSTOPSIG(status) == (SIGTRAP | 0x80) ? 0 : WSTOPSIG(status);
        __ptrace_syscall_info info{};
        if (pass == 0 && ::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) > 0 &&
            info.op == PTRACE_SYSCALL_INFO_ENTRY && info.entry.nr == SYS_socket && info.entry.args[0] == AF_PACKET) {
            return finish(true);
        }
    }
}

auto Tagged(std::uint8_t tag)
{
    return [tag](std::span<const std::uint8_t> f) { return f.size() > 14 && f[14] == tag; };
}

class HalvexEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeNetwork();
        if (m_network) {
            StartServer();
        }
    }
    void TearDown() override { m_halvex = {}; }

    void MakeNetwork()
    {
        HALVEX_TEST_NETWORK_OR_SKIP(m_network, 1);
        ASSERT_TRUE(m_runtime.Ok());
    }
    // `launcher` runs before the program, in its process (e.g. prlimit).
    void StartServer(const std::vector<std::string>& launcher = {})
    {
        m_halvex = m_network->SpawnHalvex(Program(), m_runtime.Path(), launcher);
        ASSERT_TRUE(std::filesystem::exists(m_runtime.Path() + "/halvex/DevSrvDefPipe"));
        m_peer = m_network->OpenRawSocket(m_network->PeerNamespace(), m_network->Pairs()[0].peerInterface);
        ASSERT_TRUE(m_peer.Valid());
    }

    static std::string Program() { return halvex::test::BinDir() + "/Halvex"; }
    // Another server in the same folder, not waited for (a second instance ends at once).
    netns::CChildProcess StartHalvex()
    {
        return m_network->Spawn(m_network->DutNamespace(), {Program()}, {"XDG_RUNTIME_DIR=" + m_runtime.Path()});
    }
    std::unique_ptr<ProbeClient> NewClient()
    {
        auto probe = std::make_unique<ProbeClient>(HALVEX_PROBE, m_runtime.Path());
        EXPECT_EQ(probe->Ask("register"), "registered");
        EXPECT_EQ(probe->Ask("init"), "init ok");
        EXPECT_EQ(probe->Ask("listen " + kNic), "listen ok");
        return probe;
    }
    const netns::CTestNetwork::Pair& Pair() const { return m_network->Pairs()[0]; }

    std::unique_ptr<netns::CTestNetwork> m_network;
    TempRuntimeDir m_runtime{TempRuntimeDir::Layout::Xdg};   // Halvex's and the probes' XDG_RUNTIME_DIR
    netns::CChildProcess m_halvex;
    netns::CRawSocket m_peer;
};

TEST_F(HalvexEndToEndTest, RelaysFramesBothWays)
{
    auto client = NewClient();
    EXPECT_EQ(client->Command("list"), (std::vector<std::string>{"nic " + kNic + " " + kIssued + " hd0", "list 1"}));

    // With its interfaces open the server holds no rights at all, in any
    // thread, and still relays both ways below.
    const auto capabilities = CapabilityLines(m_halvex.Pid());
    ASSERT_GE(capabilities.size(), 2u);
    for (const auto& line : capabilities) {
        EXPECT_TRUE(line.ends_with("\t0000000000000000")) << line;
    }

    const netns::Mac issued{0x02, 0x1B, 0x21, 0x0A, 0x00, 0x10};
    // Out: padded to 60 with the client's bytes unchanged, its own source MAC included.
    const Bytes out = Frame(Pair().peerMac, issued, 0x88E1, 42, 1);
    ASSERT_EQ(client->Ask("send " + kIssued + " " + Hex(out)), "sent");
    const auto atPeer = m_peer.Receive(3s, Tagged(1));
    ASSERT_TRUE(atPeer.has_value());
    Bytes expected = out;
    expected.resize(60, 0);
    EXPECT_EQ(*atPeer, expected);

    // Not sent: an IPv4 frame, and frames naming MACs the server never issued.
    ASSERT_EQ(client->Ask("send " + kIssued + " " + Hex(Frame(Pair().peerMac, issued, 0x0800, 60, 2))), "sent");
    ASSERT_EQ(client->Ask("send " + kNic + " " + Hex(Frame(Pair().peerMac, issued, 0x88E1, 60, 2))), "sent");
    ASSERT_EQ(client->Ask("send 02:1B:21:0A:00:99 " + Hex(Frame(Pair().peerMac, issued, 0x88E1, 60, 2))), "sent");
    ASSERT_EQ(client->Ask("send " + kIssued + " " + Hex(Frame(Pair().peerMac, issued, 0x88E1, 60, 3))), "sent");
    ASSERT_TRUE(m_peer.Receive(3s, Tagged(3)).has_value());
    EXPECT_FALSE(m_peer.Receive(300ms, Tagged(2)).has_value());

    // In: the four types only; the interface MAC at offset 0, the destination at 6.
    Bytes vlan = Frame(issued, Pair().peerMac, 0x8100, 64, 0);
    vlan[16] = 0x88;
    vlan[17] = 0xE1;
    ASSERT_TRUE(m_peer.Send(Frame(issued, Pair().peerMac, 0x0800, 60, 4)));
    ASSERT_TRUE(m_peer.Send(vlan));
    const Bytes in = Frame(issued, Pair().peerMac, 0x88E1, 60, 5);
    ASSERT_TRUE(m_peer.Send(in));
    EXPECT_EQ(client->Ask("frame 3000"), "frame " + kNic + " " + kIssued + " 60 " + Hex(in));
    // A veth pads nothing: an ARP reply comes in as 42 bytes and reaches the
    // client zero-filled to 60, as a wired interface delivers it.
    const Bytes arpReply = Frame(issued, Pair().peerMac, 0x0806, 42, 6);
    ASSERT_TRUE(m_peer.Send(arpReply));
    Bytes filled = arpReply;
    filled.resize(60, 0);
    EXPECT_EQ(client->Ask("frame 3000"), "frame " + kNic + " " + kIssued + " 60 " + Hex(filled));
    EXPECT_EQ(client->Ask("count 300"), "count 0");
}

TEST_F(HalvexEndToEndTest, SecondInstanceEndsAtOnce)
{
    auto second = StartHalvex();
    EXPECT_EQ(second.WaitExit(5s), 0);
    EXPECT_TRUE(m_halvex.Running());
    m_halvex.Signal(SIGTERM);
    EXPECT_EQ(m_halvex.WaitExit(10s), 0);
}

TEST_F(HalvexEndToEndTest, KilledClientLeavesOthersServedAndTheLastEndsTheServer)
{
    auto a = NewClient();
    auto b = NewClient();
    std::atomic<bool> streaming{true};
    std::thread stream([&] {
        const netns::Mac dst{0x02, 0x1B, 0x21, 0x0A, 0x00, 0x10};
        while (streaming) {
            (void)m_peer.Send(Frame(dst, Pair().peerMac, 0x88E1, 1514, 6));
            std::this_thread::sleep_for(200us);
        }
    });
    std::this_thread::sleep_for(200ms);
    a->Kill();
    std::this_thread::sleep_for(200ms);
    streaming = false;
    stream.join();
    ASSERT_NE(b->Ask("count 500"), "count 0");
    const Bytes last = Frame({0x02, 0x1B, 0x21, 0x0A, 0x00, 0x11}, Pair().peerMac, 0x88CC, 60, 7);
    ASSERT_TRUE(m_peer.Send(last));
    EXPECT_EQ(b->Ask("frame 3000"), "frame " + kNic + " 02:1B:21:0A:00:11 60 " + Hex(last));

    EXPECT_TRUE(m_halvex.Running());
    b->Kill();
    EXPECT_EQ(m_halvex.WaitExit(10s), 0);
}

// Two servers in one namespace, each with its own runtime folder as two
// users' servers have (or root's beside a user's): their first clients get
// different MACs on the one interface, and once a server is killed the MAC
// it issued is issued again.
TEST_F(HalvexEndToEndTest, TwoServersInOneNamespaceNeverIssueOneMac)
{
    const std::string next = "02:1B:21:0A:00:11";
    auto first = NewClient();
    TempRuntimeDir otherRuntime{TempRuntimeDir::Layout::Xdg};
    ASSERT_TRUE(otherRuntime.Ok());
    auto other = m_network->SpawnHalvex(Program(), otherRuntime.Path());
    const auto otherClient = [&] {
        auto probe = std::make_unique<ProbeClient>(HALVEX_PROBE, otherRuntime.Path());
        EXPECT_EQ(probe->Ask("register"), "registered");
        EXPECT_EQ(probe->Ask("init"), "init ok");
        return probe;
    };
    auto second = otherClient();
    EXPECT_EQ(first->Command("list"), (std::vector<std::string>{"nic " + kNic + " " + kIssued + " hd0", "list 1"}));
    EXPECT_EQ(second->Command("list"), (std::vector<std::string>{"nic " + kNic + " " + next + " hd0", "list 1"}));
    const Bytes out = Frame(Pair().peerMac, {0x02, 0x1B, 0x21, 0x0A, 0x00, 0x11}, 0x88E1, 60, 1);
    ASSERT_EQ(second->Ask("send " + next + " " + Hex(out)), "sent");
    EXPECT_TRUE(m_peer.Receive(3s, Tagged(1)).has_value());

    // Killed, the first server leaves no claim behind.
    m_halvex.Signal(SIGKILL);
    EXPECT_EQ(m_halvex.WaitExit(10s), 128 + SIGKILL);
    auto third = otherClient();
    EXPECT_EQ(third->Command("list").front(), "nic " + kNic + " " + kIssued + " hd0");
    EXPECT_EQ(second->Command("list").front(), "nic " + kNic + " " + next + " hd0");
}

// A server killed while it captures on two interfaces closes its capture
// sockets after its clients saw its pipes end, and holds the instance lock
// until the last of them is closed: a while on a loaded machine, where the
// dying server waits for the processor. A server started the moment its
// pipe ends, as a client that lost it starts one, must serve once that one
// has ended, not take it for a server in charge and give way to no one.
class HalvexRestartTest : public HalvexEndToEndTest {
protected:
    void SetUp() override
    {
        HALVEX_TEST_NETWORK_OR_SKIP(m_network, 2);
        ASSERT_TRUE(m_runtime.Ok());
        StartServer();
    }

    // A connection to the server's registration pipe: it ends when the
    // server's sockets are closed.
    [[nodiscard]] CDescriptor Connect() const
    {
        CDescriptor fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = m_runtime.Path() + "/halvex/DevSrvDefPipe";
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            fd.Close();
        }
        return fd;
    }
    // Sets every thread of `pid` on the processors `cpus` with `policy`
    // (SCHED_IDLE: it runs only when nothing else wants the processor).
    static bool Schedule(pid_t pid, const cpu_set_t& cpus, int policy)
    {
        bool all = true;
        std::error_code gone;
        for (std::filesystem::directory_iterator task("/proc/" + std::to_string(pid) + "/task", gone), end;
             !gone && task != end; task.increment(gone)) {
            const pid_t thread = std::stoi(task->path().filename().string());
            const sched_param none{};
            all = ::sched_setaffinity(thread, sizeof cpus, &cpus) == 0 &&
                  ::sched_setscheduler(thread, policy, &none) == 0 && all;
        }
        return all;
    }
};

TEST_F(HalvexRestartTest, AServerStartedAsTheKilledOneEndsServesOnceItHasEnded)
{
    // The dying server runs on one processor this test may use.
    cpu_set_t mine;
    ASSERT_EQ(::sched_getaffinity(0, sizeof mine, &mine), 0);
    int last = CPU_SETSIZE - 1;
    while (last > 0 && !CPU_ISSET(last, &mine)) {
        --last;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(last, &one);
    const std::string pipe = m_runtime.Path() + "/halvex/DevSrvDefPipe";
    // A new server's pipe is a new file: another inode, or made at another time.
    const auto pipeId = [&] {
        struct stat st {};
        return ::lstat(pipe.c_str(), &st) == 0
                   ? std::optional(std::make_tuple(st.st_ino, st.st_ctim.tv_sec, st.st_ctim.tv_nsec))
                   : std::nullopt;
    };
    for (int restart = 1; restart <= 3; ++restart) {
        SCOPED_TRACE("restart " + std::to_string(restart));
        const auto killedPipe = pipeId();
        const CDescriptor connection = Connect();
        ASSERT_GE(connection.Get(), 0);
        const pid_t killed = m_halvex.Pid();
        ASSERT_TRUE(Schedule(killed, one, SCHED_OTHER));
        // Load on its processor from the moment its pipe ends. Woken there, it
        // has that processor before the server closes another descriptor, and
        // keeps the server from it well beyond the 100 ms after which a start
        // used to give way; then the server ends as any process would.
        std::thread load([&] {
            (void)::sched_setaffinity(0, sizeof one, &one);
            pollfd ended{connection.Get(), POLLIN, 0};
            (void)::poll(&ended, 1, 10000);
            (void)Schedule(killed, one, SCHED_IDLE);
            for (const auto until = std::chrono::steady_clock::now() + 500ms; std::chrono::steady_clock::now() < until;) {
            }
            (void)Schedule(killed, mine, SCHED_OTHER);
        });
        m_halvex.Signal(SIGKILL);
        pollfd ended{connection.Get(), POLLIN, 0};
        EXPECT_EQ(::poll(&ended, 1, 10000), 1);
        netns::CChildProcess next = StartHalvex();
        // It serves once its own registration pipe is there (not merely once
        // the killed one's is gone, which it removes first); giving way, it
        // ends without one.
        const auto newPipe = [&] {
            const auto now = pipeId();
            return now.has_value() && now != killedPipe;
        };
        std::optional<int> code;
        for (int i = 0; i < 1000 && !code && !newPipe(); ++i) {
            code = next.WaitExit(10ms);
        }
        load.join();
        ASSERT_FALSE(code.has_value()) << "the new server ended with " << *code << " without serving";
        ASSERT_TRUE(newPipe());
        EXPECT_EQ(m_halvex.WaitExit(10s), 128 + SIGKILL);
        m_halvex = std::move(next);
    }
}

// What the server reports is kept in its log in the runtime folder; one
// started without the raw-frame rights (as after a chown cleared its file
// capabilities) still serves, and its log says why it opened no interface.
TEST_F(HalvexEndToEndTest, WithoutItsRightsItsLogSaysWhyNoInterfaceOpened)
{
    const std::string log = m_runtime.Path() + "/halvex/Halvex.log";
    {
        auto client = NewClient();  // served: the start line and interface are in place
        EXPECT_EQ(CDeviceServerLog::ReadNoInterfaceReason(log), std::nullopt);
        std::ifstream in(log);
        std::string first;
        ASSERT_TRUE(std::getline(in, first));
        EXPECT_TRUE(std::regex_match(first, std::regex("[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} Halvex: started \\(pid "
                                                       "[0-9]+\\) .*")))
            << first;
    }
    EXPECT_EQ(m_halvex.WaitExit(10s), 0);

    const std::string setpriv = "/usr/bin/setpriv";
    ASSERT_TRUE(std::filesystem::exists(setpriv));
    auto bare = m_network->Spawn(m_network->DutNamespace(),
                                 {setpriv, "--bounding-set", "-net_raw", "--", Program()},
                                 {"XDG_RUNTIME_DIR=" + m_runtime.Path()});
    std::optional<std::string> reason;
    for (int i = 0; i < 500 && !reason; ++i) {
        std::this_thread::sleep_for(20ms);
        reason = CDeviceServerLog::ReadNoInterfaceReason(log);
    }
    const std::string program = std::filesystem::canonical(Program()).string();
    EXPECT_EQ(reason, "Halvex lacks the raw-frame rights; " + netns::GiveRightsTo("root", program));
    // The interface is listed all the same, without capture.
    auto client = std::make_unique<ProbeClient>(HALVEX_PROBE, m_runtime.Path());
    EXPECT_EQ(client->Ask("register"), "registered");
    EXPECT_EQ(client->Ask("init"), "init ok");
    EXPECT_EQ(client->Command("list"), (std::vector<std::string>{"nic " + kNic + " " + kIssued + " hd0", "list 1"}));
    client.reset();
    EXPECT_EQ(bare.WaitExit(10s), 0);
}

// A copy of the program in a folder of its own, where file capabilities
// take effect and another user can reach it.
class HalvexRightsTest : public HalvexEndToEndTest {
protected:
    static constexpr uid_t kUser = netns::kOrdinaryUser;
    static constexpr gid_t kGroup = netns::kOrdinaryGroup;
    static constexpr uid_t kOtherUser = 4243;     // another ordinary user
    static constexpr gid_t kSharedGroup = 4242;   // a group the user may be given
    static constexpr const char* kRaw = "cap_net_raw+ep";
    // What earlier versions gave the file.
    static constexpr const char* kWithAdmin = "cap_net_raw,cap_net_admin+ep";
    static constexpr const char* kPermittedOnly = "cap_net_raw+p";
    using perms = std::filesystem::perms;
    static constexpr perms kOpen = perms::owner_all | perms::group_read | perms::group_exec | perms::others_read |
                                   perms::others_exec;                                          // 0755
    static constexpr perms kClosed = perms::owner_all | perms::group_read | perms::group_exec;  // 0750
    static constexpr perms kOwnerOnly = perms::owner_all;                                       // 0700

    void SetUp() override
    {
        MakeNetwork();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(m_folder.Ok());
        std::filesystem::permissions(m_folder.Path(), std::filesystem::perms::owner_all |
                                                          std::filesystem::perms::group_exec |
                                                          std::filesystem::perms::others_exec);
        m_copy = m_folder.Path() + "/Halvex";
        std::filesystem::copy_file(Program(), m_copy);
        m_copy = std::filesystem::canonical(m_copy);
        std::string whyNot;
        if (!netns::SetRawFrameRights(m_copy, true, whyNot)) {
            HALVEX_SKIP_OR_FAIL(whyNot);
        }
    }
    // The copy, its owner, group and mode set in that order (a chown clears
    // file capabilities), then given the file capabilities `caps`, or none
    // when empty.
    void Prepare(uid_t owner, gid_t group, std::filesystem::perms mode, const std::string& caps)
    {
        ASSERT_EQ(::chown(m_copy.c_str(), owner, group), 0);
        std::filesystem::permissions(m_copy, mode);
        std::string whyNot;
        ASSERT_TRUE(netns::SetRawFrameRights(m_copy, !caps.empty(), whyNot, caps.empty() ? kRaw : caps)) << whyNot;
    }
    // The refusal of a start by the ordinary user, with its mend: the file
    // handed over to him, or a group's with him in it, the rights given last;
    // or, where a user other than root can change its path, who, and no command.
    [[nodiscard]] std::string Refusal(const std::string& why) const
    {
        return "Halvex refuses to serve: " + m_copy + why + "; " + netns::GiveRightsTo(netns::UserName(m_runner), m_copy);
    }
    // A copy that serves others is not taken from them unsaid.
    [[nodiscard]] std::string NotTheUsers(uid_t owner, gid_t group) const
    {
        const std::string user = netns::UserName(m_runner);
        const std::string ownerName = netns::UserName(owner);
        const std::string groupName = netns::GroupName(group);
        const std::string why = "Halvex refuses to serve: " + m_copy +
                                " holds the raw-frame rights, which serve only its owner (" + ownerName +
                                ") and the members of its group (" + groupName + "), and " + user + " is neither; ";
        if (owner != 0) {
            return why + "it is " + ownerName + "'s copy, and giving it to " + user + " would take it from " +
                   ownerName + ": for both, install one copy each in a folder only root can write, or one copy for "
                   "a group of both; " + netns::GiveRightsTo(user, m_copy, false);
        }
        const std::string groups = group == 0 ? ""
                                              : "it is the copy of the members of " + groupName +
                                                    ", and giving it to " + user + " would take it from them: for "
                                                    "both, install one copy each in a folder only root can write, or "
                                                    "one copy for a group of both; ";
        return why + groups + netns::GiveRightsTo(user, m_copy);
    }
    // The refusal of a start by the ordinary user whose file may not be
    // named in a command: why, and why no command is given.
    [[nodiscard]] std::string RefusalWithoutCommand(const std::string& why, const std::string& noCommand) const
    {
        return "Halvex refuses to serve: " + m_copy + why + "; no command is given for it: " + noCommand;
    }
    // Runs the commands of `text` for root as a shell runs them once pasted.
    static void Paste(const std::string& text)
    {
        const std::string commands = netns::CommandsIn(text);
        ASSERT_FALSE(commands.empty()) << text;
        ASSERT_EQ(netns::RunCommand({"/bin/sh", "-c", commands}), 0) << commands;
    }
    // Starts `program` as the user who runs it (his own group only), with a
    // runtime folder of his own.
    netns::CChildProcess StartAsUser(const std::vector<std::string>& program, const TempFolder& runtime)
    {
        std::vector<std::string> argv = {"/usr/bin/setpriv", "--reuid=" + std::to_string(m_runner),
                                         "--regid=" + std::to_string(m_runnersGroup), "--clear-groups", "--"};
        argv.insert(argv.end(), program.begin(), program.end());
        return m_network->SpawnTo(m_network->DutNamespace(), argv, {"XDG_RUNTIME_DIR=" + runtime.Path()}, SaidPath(),
                                  true);
    }
    // A start by `user` that serves: its pipe appears while it runs, and its
    // log has a reason when it opens no interface. Ended here.
    void ExpectServed(netns::CChildProcess& halvex, const TempFolder& runtime, uid_t user, bool opens)
    {
        const std::string pipe = runtime.Path() + "/halvex/DevSrvDefPipe";
        for (int i = 0; i < 500 && !std::filesystem::exists(pipe) && halvex.Running(); ++i) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_TRUE(std::filesystem::exists(pipe)) << Said();
        EXPECT_TRUE(halvex.Running());
        EXPECT_EQ(ReasonReadAs(user, runtime).has_value(), !opens);
        halvex.Signal(SIGTERM);
        EXPECT_EQ(halvex.WaitExit(10s), 0);
    }
    // What the program wrote on its standard error.
    [[nodiscard]] std::string Said() const
    {
        std::ifstream in(SaidPath());
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    [[nodiscard]] std::string SaidPath() const { return m_folder.Path() + "/said"; }
    // A runtime folder (XDG_RUNTIME_DIR) of the user's own.
    static void GiveTo(const TempFolder& runtime, uid_t owner, gid_t group)
    {
        ASSERT_EQ(::chown(runtime.Path().c_str(), owner, group), 0);
    }
    // The latest run's reason in the log in `runtime`, read as the clients
    // of `user` read it, who trust only a log of his own: on a thread of its
    // own acting as him (the raw system call changes that thread alone).
    static std::optional<std::string> ReasonReadAs(uid_t user, const TempFolder& runtime)
    {
        std::optional<std::string> reason;
        std::thread([&] {
            if (::syscall(SYS_setresuid, -1, user, -1) == 0) {
                reason = CDeviceServerLog::ReadNoInterfaceReason(runtime.Path() + "/halvex/Halvex.log");
            }
        }).join();
        return reason;
    }
    // A refused start: exit code 1, the refusal on its standard error and as
    // the latest run's reason in its log, and no pipe made.
    void ExpectRefused(netns::CChildProcess& halvex, const TempFolder& runtime, const std::string& refusal)
    {
        EXPECT_EQ(halvex.WaitExit(10s), 1);
        EXPECT_EQ(Said(), refusal + "\n");
        EXPECT_EQ(ReasonReadAs(m_runner, runtime), refusal);
        EXPECT_FALSE(std::filesystem::exists(runtime.Path() + "/halvex/DevSrvDefPipe"));
    }

    // Runs the tests as Debian's daemon, whose group "daemon" holds him alone,
    // where the ordinary user has no such group; false where the system has
    // no such user (the test then skips, or under CI fails).
    [[nodiscard]] bool RunAsDaemon()
    {
        const passwd* daemon = ::getpwuid(kDaemon);
        if (daemon == nullptr || daemon->pw_gid != kDaemon || netns::PrivateGroupName(daemon->pw_name) !=
                                                                  netns::GroupName(kDaemon)) {
            return false;
        }
        m_runner = kDaemon;
        m_runnersGroup = kDaemon;
        return true;
    }

    static constexpr uid_t kDaemon = 1;   // gid 1 too
    TempFolder m_folder{"halvex-rights", netns::FolderKeepingFileCapabilities()};
    std::string m_copy;
    // The user who runs the copy, and his own group: the ordinary user
    // (nobody, whose group is not his alone), or daemon.
    uid_t m_runner = kUser;
    gid_t m_runnersGroup = kGroup;
};

// A Halvex holding raw-frame rights from its file serves an ordinary user
// only when the file is his or his group's, whatever its mode or ACL: any
// other start ends with code 1 before it opens anything, and says why and
// the commands that mend it, on its standard error and in its log, where
// its clients read the reason. Root is never refused, nor a file without
// the rights, also where the user's own session gave him the rights.
TEST_F(HalvexRightsTest, RawFrameRightsServeOnlyTheFilesOwnerAndGroup)
{
    enum class eRunner {
        User,            // the ordinary user, his own group only
        UserInShared,    // the same, also in kSharedGroup
        UserWithRights,  // the same, given the raw-frame right by his session (ambient)
        UserThroughLoader,   // the ordinary user, through the dynamic loader run by hand
        Root,
    };
    const struct {
        const char* what;
        uid_t owner;
        gid_t group;
        perms mode;
        std::string caps;   // the file's capabilities; empty for none
        bool acl;           // an ACL entry lets the user run the file
        eRunner runner;
        bool served;
        bool opens;         // served, it opens its interface
    } kCases[] = {
        {"another's, every user may run it", 0, 0, kOpen, kRaw, false, eRunner::User, false, false},
        {"another's, every user may run it, as an earlier version gave it", 0, 0, kOpen, kWithAdmin, false,
         eRunner::User, false, false},
        // Permitted but not effective at start, the right is held all the
        // same: the program raises it itself.
        {"another's, every user may run it, the right permitted only", 0, 0, kOpen, kPermittedOnly, false,
         eRunner::User, false, false},
        {"another's, the user's own group, the right permitted only", 0, kGroup, kClosed, kPermittedOnly, false,
         eRunner::User, true, true},
        // Dropped at start, CAP_NET_ADMIN gives the start nothing: no
        // raw-frame right, so nothing to refuse.
        {"another's, every user may run it, CAP_NET_ADMIN alone", 0, 0, kOpen, "cap_net_admin+ep", false,
         eRunner::User, true, false},
        {"another user's own, every user may run it", kOtherUser, kOtherUser, kOpen, kRaw, false, eRunner::User,
         false, false},
        {"another's, closed, an ACL entry for the user", 0, 0, kClosed, kRaw, true, eRunner::User, false, false},
        {"the user's own, every user may run it", kUser, 0, kOpen, kRaw, false, eRunner::User, true, true},
        {"the user's own, closed to others", kUser, 0, kOwnerOnly, kRaw, false, eRunner::User, true, true},
        {"another's, the user's own group", 0, kGroup, kClosed, kRaw, false, eRunner::User, true, true},
        {"another's, a group the user is also in", 0, kSharedGroup, kClosed, kRaw, false, eRunner::UserInShared,
         true, true},
        {"a group's, the user not in it", 0, kSharedGroup, kClosed, kRaw, false, eRunner::User, false, false},
        {"another's, the user's own group, as an earlier version gave it", 0, kGroup, kClosed, kWithAdmin, false,
         eRunner::User, true, true},
        {"another's, every user may run it, run by root", 0, 0, kOpen, kRaw, false, eRunner::Root, true, true},
        {"without rights, every user may run it", 0, 0, kOpen, "", false, eRunner::User, true, false},
        {"without rights, run with rights from the user's session", 0, 0, kOpen, "", false, eRunner::UserWithRights,
         true, true},
        {"another's, every user may run it, through the loader", 0, 0, kOpen, kRaw, false,
         eRunner::UserThroughLoader, true, false},
    };
    const std::string loader = Interpreter(m_copy);
    ASSERT_FALSE(loader.empty()) << "no program interpreter in " << m_copy;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Prepare(c.owner, c.group, c.mode, c.caps);
        if (c.acl) {
            ASSERT_EQ(netns::RunCommand({"/usr/bin/setfacl", "-m", "u:" + std::to_string(kUser) + ":rx", m_copy}), 0)
                << "setfacl (Debian's acl) is needed";
        }
        TempFolder runtime("halvex-rights-run");   // XDG_RUNTIME_DIR, the user's own
        const bool root = c.runner == eRunner::Root;
        GiveTo(runtime, root ? 0 : kUser, root ? 0 : kGroup);
        std::vector<std::string> argv;
        if (!root) {
            argv = {"/usr/bin/setpriv", "--reuid=" + std::to_string(kUser), "--regid=" + std::to_string(kGroup)};
            argv.push_back(c.runner == eRunner::UserInShared ? "--groups=" + std::to_string(kSharedGroup)
                                                              : "--clear-groups");
            if (c.runner == eRunner::UserWithRights) {
                argv.insert(argv.end(), {"--inh-caps=+net_raw", "--ambient-caps=+net_raw"});
            }
            argv.push_back("--");
        }
        if (c.runner == eRunner::UserThroughLoader) {
            argv.push_back(loader);
        }
        argv.push_back(m_copy);
        auto halvex = m_network->SpawnTo(m_network->DutNamespace(), argv, {"XDG_RUNTIME_DIR=" + runtime.Path()},
                                         SaidPath(), true);
        if (!c.served) {
            ExpectRefused(halvex, runtime, NotTheUsers(c.owner, c.group));
            continue;
        }
        // Without its rights its log says why, and names the user who ran it
        // in the commands, not the file's owner; through the loader, whose
        // file the kernel started, it names no command at all.
        std::optional<std::string> reason;
        for (int i = 0; i < 500 && !c.opens && !reason && halvex.Running(); ++i) {
            std::this_thread::sleep_for(10ms);
            reason = ReasonReadAs(root ? 0 : kUser, runtime);
        }
        if (!c.opens) {
            EXPECT_EQ(reason, "Halvex lacks the raw-frame rights; " +
                                  (c.runner == eRunner::UserThroughLoader
                                       ? "no command is given for it: it was started through " +
                                             std::filesystem::canonical(loader).string() +
                                             ", which loaded it, and a file's raw-frame rights serve only a start of "
                                             "that file itself; start the Halvex file directly"
                                       : netns::GiveRightsTo(netns::UserName(kUser), m_copy)));
        }
        ExpectServed(halvex, runtime, root ? 0 : kUser, c.opens);
        // A file with the rights that the user owns serves him, and says
        // once, on its standard error and in its log, that he can change it
        // and keep them, with the mend that makes it root's.
        const bool owned = c.owner != 0 && !c.caps.empty();
        const std::string warning = "Halvex: warning: " + m_copy + " carries the raw-frame rights and is " +
                                    netns::UserName(c.owner) + "'s, who can change what it holds and keep them (a "
                                    "write through a shared mapping keeps them); a file with the rights should be "
                                    "root's; " + netns::GiveRightsTo(netns::UserName(c.owner), m_copy);
        const auto times = [](const std::string& text, const std::string& line) {
            size_t count = 0;
            for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
                ++count;
            }
            return count;
        };
        EXPECT_EQ(times(Said(), "Halvex: warning: "), owned ? 1u : 0u) << Said();
        EXPECT_EQ(times(Said(), warning + "\n"), owned ? 1u : 0u) << Said();
        std::ifstream log(runtime.Path() + "/halvex/Halvex.log");
        const std::string logged{std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
        EXPECT_EQ(times(logged, " " + warning + "\n"), owned ? 1u : 0u) << logged;
    }
}

// A start paused right after its exec, the rights already granted from a
// file every user may run, while root closes the file or gives it to
// another user: let go, it is judged by who runs it, not by the file's mode
// now, and refuses. Paused by tracing it, so no timing decides where.
TEST_F(HalvexRightsTest, APausedStartIsJudgedByWhoRunsTheFileNotByItsModeLater)
{
    const struct {
        const char* what;
        std::function<void(const std::string&)> change;   // root's change while the start is paused
        std::function<std::string()> refusal;             // as the file stands after the change
    } kCases[] = {
        {"closed to other users",
         [](const std::string& file) {
             std::filesystem::permissions(file, kClosed);
         },
         [&] { return NotTheUsers(0, 0); }},
        {"given to another user as the run script does",
         [](const std::string& file) {
             ASSERT_EQ(::chown(file.c_str(), kOtherUser, 0), 0);
             std::filesystem::permissions(file, kOwnerOnly);
             std::string whyNot;
             ASSERT_TRUE(netns::SetRawFrameRights(file, true, whyNot)) << whyNot;
         },
         [&] { return NotTheUsers(kOtherUser, 0); }},
        {"given to the user, its rights not given back",
         [](const std::string& file) { ASSERT_EQ(::chown(file.c_str(), kUser, kGroup), 0); },
         [&] {
             return Refusal(" no longer carries the raw-frame rights it was started with (a chown, chgrp or setcap "
                            "took them away since)");
         }},
        // The verdict reads the running file, never its path: a file of the
        // user's own, with the rights, where the path of a removed one leads.
        {"removed, the user's own file put at its name as the kernel gives it",
         [](const std::string& file) {
             ASSERT_EQ(::unlink(file.c_str()), 0);
             const std::string planted = file + " (deleted)";
             std::filesystem::copy_file(Program(), planted);
             ASSERT_EQ(::chown(planted.c_str(), kUser, kGroup), 0);
             std::string whyNot;
             ASSERT_TRUE(netns::SetRawFrameRights(planted, true, whyNot)) << whyNot;
         },
         [&] {
             return RefusalWithoutCommand(" holds the raw-frame rights, which serve only its owner (" +
                                              netns::UserName(0) + ") and the members of its group (" +
                                              netns::GroupName(0) + "), and " + netns::UserName(kUser) + " is neither",
                                          "the file it runs was removed since it started (it was " + m_copy +
                                              "); start Halvex again from its file");
         }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        if (!std::filesystem::exists(m_copy)) {
            std::filesystem::copy_file(Program(), m_copy);
        }
        Prepare(0, 0, kOpen, kRaw);
        TempFolder runtime("halvex-rights-run");
        GiveTo(runtime, kUser, kGroup);
        netns::CChildProcess halvex;
        std::string paused;   // empty once paused with the rights; else what went wrong
        ASSERT_TRUE(m_network->RunInNamespace(m_network->DutNamespace(), [&] {
            // The tracer is this thread: the start is paused, changed and let
            // go all here.
            const pid_t pid = StartTracedAsUser(m_copy, "XDG_RUNTIME_DIR=" + runtime.Path(), SaidPath());
            halvex = netns::CChildProcess(pid);
            int status = 0;
            if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status) || WSTOPSIG(status) != SIGTRAP) {
                paused = "the start did not stop at its exec";
                return;
            }
            const auto lines = CapabilityLines(pid);
            if (lines.empty() || lines.front().find("0000000000002000") == std::string::npos) {
                paused = "the paused start holds no rights";
                return;
            }
            c.change(m_copy);
            (void)::ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
        }));
        ASSERT_EQ(paused, "");
        ExpectRefused(halvex, runtime, c.refusal());
    }
}

// The raw-frame right is CAP_NET_RAW alone: run by a user of its file's
// group, a copy given just that captures and sends on its interface, which
// it puts into promiscuous mode while it serves. A copy an earlier version
// gave CAP_NET_ADMIN as well serves alike, holding CAP_NET_RAW alone from
// the moment it opens its first raw socket.
TEST_F(HalvexRightsTest, CapNetRawAloneCapturesAndSendsInPromiscuousMode)
{
    const std::string probe = m_folder.Path() + "/HalvexProbe";   // where the user can run it
    std::filesystem::copy_file(HALVEX_PROBE, probe);
    std::filesystem::permissions(probe, kOpen);
    const netns::Mac issued{0x02, 0x1B, 0x21, 0x0A, 0x00, 0x10};
    const std::string ip = netns::FindIp();
    const auto promiscuity = [&] {
        const sRunResult shown = RunProgram(
            {ip, "-n", m_network->DutNamespace(), "-d", "link", "show", "dev", Pair().dutInterface}, 10s);
        const auto at = shown.output.find(" promiscuity ");
        return at == std::string::npos ? std::string("not shown: " + shown.output)
                                       : shown.output.substr(at + 13, shown.output.find(' ', at + 13) - at - 13);
    };
    m_peer = m_network->OpenRawSocket(m_network->PeerNamespace(), Pair().peerInterface);
    ASSERT_TRUE(m_peer.Valid());
    for (const char* caps : {kRaw, kWithAdmin}) {
        SCOPED_TRACE(caps);
        Prepare(0, kGroup, kClosed, caps);
        TempFolder runtime("halvex-rights-run");
        GiveTo(runtime, kUser, kGroup);
        netns::CChildProcess halvex;
        std::vector<std::string> held;   // its capability lines as it opens its first raw socket
        std::string why;                 // empty once it got there and was let go
        ASSERT_TRUE(m_network->RunInNamespace(m_network->DutNamespace(), [&] {
            const pid_t pid = StartTracedAsUser(m_copy, "XDG_RUNTIME_DIR=" + runtime.Path(), SaidPath());
            halvex = netns::CChildProcess(pid);
            int status = 0;
            if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) {
                why = "the start did not stop at its exec";
                return;
            }
            if (!RunToFirstPacketSocket(pid)) {
                why = "it opened no raw socket";
                return;
            }
            held = CapabilityLines(pid);
            (void)::ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
        }));
        ASSERT_EQ(why, "") << Said();
        ASSERT_EQ(held.size(), 2u);
        EXPECT_EQ(held[0], "CapPrm:\t0000000000002000");
        EXPECT_EQ(held[1], "CapEff:\t0000000000002000");

        const std::string pipe = runtime.Path() + "/halvex/DevSrvDefPipe";
        for (int i = 0; i < 1000 && !std::filesystem::exists(pipe) && halvex.Running(); ++i) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_TRUE(std::filesystem::exists(pipe)) << Said();
        ProbeClient client(probe, runtime.Path(), netns::AsOrdinaryUser());
        ASSERT_EQ(client.Ask("register"), "registered");
        ASSERT_EQ(client.Ask("init"), "init ok");
        ASSERT_EQ(client.Ask("listen " + kNic), "listen ok");
        EXPECT_EQ(client.Command("list"), (std::vector<std::string>{"nic " + kNic + " " + kIssued + " hd0", "list 1"}));
        EXPECT_EQ(promiscuity(), "1");

        const Bytes out = Frame(Pair().peerMac, issued, 0x88E1, 60, 1);
        ASSERT_EQ(client.Ask("send " + kIssued + " " + Hex(out)), "sent");
        EXPECT_EQ(m_peer.Receive(3s, Tagged(1)), out);
        const Bytes in = Frame(issued, Pair().peerMac, 0x88E1, 60, 2);
        ASSERT_TRUE(m_peer.Send(in));
        EXPECT_EQ(client.Ask("frame 3000"), "frame " + kNic + " " + kIssued + " 60 " + Hex(in));

        halvex.Signal(SIGTERM);
        EXPECT_EQ(halvex.WaitExit(10s), 0);
        EXPECT_EQ(promiscuity(), "0");
    }
}

// A setuid or setgid copy, run by a user with a private group, refuses
// before it acts as anyone: no runtime folder made in the folder he names,
// none tightened, no log; it ends with code 1 and says why on its standard
// error, with every step that leaves a file he is served by: pasted as
// root, his next start serves him.
TEST_F(HalvexRightsTest, ASetuidOrSetgidStartMakesNothingAndItsMendServes)
{
    if (!RunAsDaemon()) {
        HALVEX_SKIP_OR_FAIL("needs Debian's daemon (uid 1, gid 1), whose group holds him alone");
    }
    const struct {
        const char* what;
        perms mode;
        bool folderThere;   // his runtime folder's "halvex" is there already, mode 0755
        std::string bits;
    } kCases[] = {
        {"setuid root, no folder yet", kOpen | perms::set_uid, false, "setuid " + netns::UserName(0)},
        {"setgid root, a folder there", kOpen | perms::set_gid, true, "setgid " + netns::GroupName(0)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Prepare(0, 0, c.mode, "");
        TempFolder runtime("halvex-rights-run");
        GiveTo(runtime, m_runner, m_runnersGroup);
        const std::string folder = runtime.Path() + "/halvex";
        if (c.folderThere) {
            ASSERT_TRUE(std::filesystem::create_directory(folder));
            std::filesystem::permissions(folder, kOpen);
            ASSERT_EQ(::chown(folder.c_str(), m_runner, m_runnersGroup), 0);
        }
        auto halvex = StartAsUser({m_copy}, runtime);
        EXPECT_EQ(halvex.WaitExit(10s), 1);
        // Its first line: the leak checker of a sanitized build can neither
        // read the options of a setuid or setgid process nor look into it,
        // and says so after the program has ended.
        const std::string said = Said();
        const std::string line = said.substr(0, said.find('\n'));
        EXPECT_EQ(line, "Halvex: Halvex must not run setuid or setgid (" + m_copy + " is " + c.bits +
                            "); it takes file capabilities instead, which serve only the file's owner and the members "
                            "of its group, and the commands below take the setuid and setgid bits off; " +
                            netns::GiveRightsTo(netns::UserName(m_runner), m_copy));
        EXPECT_EQ(std::filesystem::exists(folder), c.folderThere);
        if (c.folderThere) {
            EXPECT_EQ(std::filesystem::status(folder).permissions(), kOpen);
            EXPECT_TRUE(std::filesystem::is_empty(folder));
            std::filesystem::permissions(folder, kOwnerOnly);
        }

        Paste(line);
        EXPECT_EQ(std::filesystem::status(m_copy).permissions(), kClosed);
        auto mended = StartAsUser({m_copy}, runtime);
        ExpectServed(mended, runtime, m_runner, true);
    }
}

// Started by a setgid program of another group, from a file with neither
// bit, it says that its caller changed its group and how to start it
// instead, and names no command for a file that needs none.
TEST_F(HalvexRightsTest, ASetgidCallerIsToldToStartItDirectly)
{
    Prepare(0, 0, kOpen, "");
    // A setgid copy of env, which starts the program it is given as it is.
    const std::string caller = m_folder.Path() + "/env";
    std::filesystem::copy_file("/usr/bin/env", caller);
    ASSERT_EQ(::chown(caller.c_str(), 0, kSharedGroup), 0);
    std::filesystem::permissions(caller, kOpen | perms::set_gid);
    TempFolder runtime("halvex-rights-run");
    GiveTo(runtime, kUser, kGroup);
    auto halvex = StartAsUser({caller, m_copy}, runtime);
    EXPECT_EQ(halvex.WaitExit(10s), 1);
    const std::string said = Said();
    EXPECT_EQ(said.substr(0, said.find('\n')),
              "Halvex: Halvex must not run with another user or group than the one who started it: the program that "
              "started it runs setuid or setgid and changed its group, and " + m_copy +
                  " is not setgid; start Halvex as " + netns::UserName(kUser) +
                  " from a program that keeps its user and group (ZEM and Quillon do)");
    EXPECT_FALSE(std::filesystem::exists(runtime.Path() + "/halvex"));
}

// At a path with a space and a quote in it, the commands a refusal names
// act on that file when pasted: it is root's, open to the user's private
// group alone; he is served after them, and a user outside that group is
// refused.
TEST_F(HalvexRightsTest, CommandsPastedAsRootServeTheUserAtAPathWithASpace)
{
    if (!RunAsDaemon()) {
        HALVEX_SKIP_OR_FAIL("needs Debian's daemon (uid 1, gid 1), whose group holds him alone");
    }
    const std::string folder = m_folder.Path() + "/the bench's build";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    std::filesystem::permissions(folder, kOpen);
    m_copy = folder + "/Halvex";
    std::filesystem::copy_file(Program(), m_copy);
    Prepare(0, 0, kOpen, kRaw);
    TempFolder runtime("halvex-rights-run");
    GiveTo(runtime, m_runner, m_runnersGroup);
    auto refused = StartAsUser({m_copy}, runtime);
    const std::string refusal = NotTheUsers(0, 0);
    ExpectRefused(refused, runtime, refusal);

    Paste(refusal);
    struct stat st {};
    ASSERT_EQ(::stat(m_copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, kDaemon);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    auto served = StartAsUser({m_copy}, runtime);
    ExpectServed(served, runtime, m_runner, true);

    // The ordinary user, outside daemon's group: refused, and told so.
    m_runner = kUser;
    m_runnersGroup = kGroup;
    TempFolder outsiders("halvex-rights-run");
    GiveTo(outsiders, kUser, kGroup);
    auto outsider = StartAsUser({m_copy}, outsiders);
    ExpectRefused(outsider, outsiders, NotTheUsers(0, kDaemon));
}

// On a machine joined to a directory (nsswitch.conf names one after the
// local files), a directory's user is named in what the program says by
// the name a look-up finds, and, as no group can be shown to be his own,
// given the steps that make him one and the group form: without the
// rights, and refused by a copy given to another group. An account whose
// name finds another user first is named by its uid. The overlay's passwd
// stands in for the directory, as a listing there may or may not show it.
TEST_F(HalvexRightsTest, ADirectoryUserIsNamedAndGivenTheGroupSteps)
{
    constexpr uid_t kDir1 = 71001;
    constexpr uid_t kSameName = 71003;   // named "dir1" too, after dir1
    constexpr gid_t kDomainUsers = 71000;
    TempFolder etc("halvex-etc");
    ASSERT_TRUE(etc.Ok());
    OverlaidEtc overlay(etc.Path());
    ASSERT_TRUE(overlay.Ok());
    ASSERT_TRUE(overlay.Write("nsswitch.conf", "passwd: files sss\ngroup: files sss\nshadow: files\nhosts: files\n"));
    ASSERT_TRUE(overlay.Append("passwd", "dir1:x:71001:71000::/nonexistent:/usr/sbin/nologin\n"
                                         "dir2:x:71002:71000::/nonexistent:/usr/sbin/nologin\n"
                                         "dir1:x:71003:71000::/nonexistent:/usr/sbin/nologin\n"));
    ASSERT_TRUE(overlay.Append("group", "domainusers:x:71000:\n"));
    const std::string file = netns::Quoted(m_copy);
    const std::string groupForm = ", then run, with its name in place of GROUP: chgrp GROUP " + file +
                                  " && chmod 0750 " + file + " && setcap cap_net_raw+ep " + file;
    const auto noGroup = [&](const std::string& who, const std::string& addHim) {
        return who + " has no group of his own (one that holds him alone and is no other user's primary group), so "
                     "no command names one: as root, make a group that holds him alone (groupadd GROUP, then " +
               addHim + ")" + groupForm;
    };
    const struct {
        const char* what;
        uid_t user;
        bool rights;   // the copy root's and root's group's, 0750 with an ACL entry for him, with the rights
        std::string said;
    } kCases[] = {
        {"without the rights", kDir1, false,
         "Halvex lacks the raw-frame rights; " + noGroup("dir1", "gpasswd -a dir1 GROUP")},
        {"a name that finds another user first, without the rights", kSameName, false,
         "Halvex lacks the raw-frame rights; " +
             noGroup("the user with uid 71003", "put him in it: he has no name for gpasswd -a")},
        {"a copy of another group's", kDir1, true,
         "Halvex refuses to serve: " + m_copy + " holds the raw-frame rights, which serve only its owner (" +
             netns::UserName(0) + ") and the members of its group (" + netns::GroupName(0) + "), and dir1 is "
             "neither; " + noGroup("dir1", "gpasswd -a dir1 GROUP")},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        m_runner = c.user;
        m_runnersGroup = kDomainUsers;
        if (c.rights) {
            Prepare(0, 0, kClosed, kRaw);
            ASSERT_EQ(netns::RunCommand({"/usr/bin/setfacl", "-m", "u:" + std::to_string(c.user) + ":rx", m_copy}), 0)
                << "setfacl (Debian's acl) is needed";
        } else {
            Prepare(0, 0, kOpen, "");
        }
        TempFolder runtime("halvex-rights-run");
        GiveTo(runtime, m_runner, m_runnersGroup);
        auto halvex = m_network->SpawnTo(
            m_network->DutNamespace(),
            overlay.Wrap({"/usr/bin/setpriv", "--reuid=" + std::to_string(m_runner),
                          "--regid=" + std::to_string(m_runnersGroup), "--clear-groups", "--", m_copy}),
            {"XDG_RUNTIME_DIR=" + runtime.Path()}, SaidPath(), true);
        if (c.rights) {
            ExpectRefused(halvex, runtime, c.said);
            continue;
        }
        std::optional<std::string> reason;
        for (int i = 0; i < 500 && !reason && halvex.Running(); ++i) {
            std::this_thread::sleep_for(10ms);
            reason = ReasonReadAs(m_runner, runtime);
        }
        EXPECT_EQ(reason, c.said) << Said();
        ExpectServed(halvex, runtime, m_runner, false);
    }
}

// The server under a descriptor limit while another local process of the
// same user floods its registration pipe with connections that send nothing.
class HalvexFloodTest : public HalvexEndToEndTest {
protected:
    void SetUp() override { MakeNetwork(); }

    void StartUnderLimit(int descriptors)
    {
        const std::string limit = std::to_string(descriptors);
        StartServer({"prlimit", "--nofile=" + limit + ":" + limit, "--"});
    }
    [[nodiscard]] bool ServerRuns() { return !m_halvex.WaitExit(0ms).has_value(); }
    // The faults of one cause the log tells: one a line, or the count of a
    // line that says "<text>, <n> times".
    [[nodiscard]] std::uint64_t LoggedFaults(const std::string& text) const
    {
        std::uint64_t count = 0;
        ForEachLogLine([&](const std::string& line) {
            const auto at = line.find(text);
            if (at == std::string::npos) {
                return;
            }
            unsigned long long times = 0;
            int end = 0;
            const bool repeated =
                std::sscanf(line.c_str() + at + text.size(), ", %llu times%n", &times, &end) == 1 && end > 0;
            count += repeated ? times : 1;
        });
        return count;
    }
    // Waits for what the log is to tell; its counts come with the tick.
    static bool WaitForLog(const std::function<bool()>& told)
    {
        for (const auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
            if (told()) {
                return true;
            }
            std::this_thread::sleep_for(50ms);
        }
        return told();
    }
    // Bytes in the log and its one older copy.
    [[nodiscard]] std::uintmax_t LogBytes() const
    {
        std::uintmax_t bytes = 0;
        for (const char* name : kLogFiles) {
            std::error_code missing;
            const auto size = std::filesystem::file_size(m_runtime.Path() + name, missing);
            bytes += missing ? 0 : size;
        }
        return bytes;
    }
    // The lines of the older copy, then of the log.
    void ForEachLogLine(const std::function<void(const std::string&)>& take) const
    {
        for (const char* name : kLogFiles) {
            std::ifstream in(m_runtime.Path() + name);
            for (std::string line; std::getline(in, line);) {
                take(line);
            }
        }
    }
    static constexpr const char* kLogFiles[] = {"/halvex/Halvex.log.old", "/halvex/Halvex.log"};
    // The number the next descriptor a process opens gets.
    static int LowestFreeDescriptor(pid_t pid)
    {
        std::set<int> open;
        CountEntries("/proc/" + std::to_string(pid) + "/fd", [&](const std::string& fd) {
            open.insert(std::stoi(fd));
            return true;
        });
        int lowest = 0;
        while (open.contains(lowest)) {
            ++lowest;
        }
        return lowest;
    }
    // Lowers a running process's soft descriptor limit; its hard limit stays.
    static bool LowerSoftLimit(pid_t pid, int limit)
    {
        rlimit current{};
        if (::prlimit(pid, RLIMIT_NOFILE, nullptr, &current) != 0) {
            return false;
        }
        const rlimit lowered{static_cast<rlim_t>(limit), current.rlim_max};
        return ::prlimit(pid, RLIMIT_NOFILE, &lowered, nullptr) == 0;
    }
    // Open descriptors of a process numbered below `limit`: those the limit
    // counts (one inherited above it takes no place under it).
    static int DescriptorsBelow(pid_t pid, int limit)
    {
        return CountEntries("/proc/" + std::to_string(pid) + "/fd",
                            [limit](const std::string& fd) { return std::stoi(fd) < limit; });
    }
};

// The most descriptors and threads a process held while this object lived.
class UsageWatch {
public:
    explicit UsageWatch(pid_t pid)
        : m_thread([this, pid] {
              const std::string proc = "/proc/" + std::to_string(pid);
              while (!m_done) {
                  m_descriptors = std::max(m_descriptors.load(), CountEntries(proc + "/fd"));
                  m_threads = std::max(m_threads.load(), CountEntries(proc + "/task"));
                  std::this_thread::sleep_for(5ms);
              }
          })
    {
    }
    ~UsageWatch() { Stop(); }
    UsageWatch(const UsageWatch&) = delete;
    UsageWatch& operator=(const UsageWatch&) = delete;

    void Stop()
    {
        m_done = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    [[nodiscard]] int Descriptors() const { return m_descriptors; }
    [[nodiscard]] int Threads() const { return m_threads; }

private:
    std::atomic<bool> m_done{false};
    std::atomic<int> m_descriptors{0};
    std::atomic<int> m_threads{0};
    std::thread m_thread;
};

// 2,500 silent connections held 5 s under the usual soft limit of 1,024: the
// server stays up and well inside its limit, answers its client, and a new
// registration gets in within the client's own window.
TEST_F(HalvexFloodTest, SilentConnectionFloodKeepsTheServerUpAndClientsServed)
{
    constexpr int kLimit = 1024;
    StartUnderLimit(kLimit);
    auto client = NewClient();
    UsageWatch usage(m_halvex.Pid());

    ProbeClient flooder(HALVEX_PROBE, m_runtime.Path());
    ASSERT_EQ(flooder.Ask("flood 2500"), "flooded 2500");
    const auto held = std::chrono::steady_clock::now() + 5s;
    EXPECT_EQ(client->Command("list"), (std::vector<std::string>{"nic " + kNic + " " + kIssued + " hd0", "list 1"}));
    ProbeClient late(HALVEX_PROBE, m_runtime.Path());
    EXPECT_EQ(late.Ask("register", 10s), "registered");
    EXPECT_EQ(late.Ask("init"), "init ok");
    std::this_thread::sleep_until(held);
    EXPECT_EQ(client->Ask("listen " + kNic), "listen ok");
    usage.Stop();
    EXPECT_TRUE(ServerRuns());
    // Taken without a bound, each connection would hold two descriptors and
    // a thread: the server would pass both bounds.
    EXPECT_LT(usage.Descriptors(), kLimit / 2);
    EXPECT_LT(usage.Threads(), 128);
    EXPECT_TRUE(flooder.Ask("unflood").starts_with("unflooded "));
    EXPECT_EQ(late.Command("list").back(), "list 1");
    EXPECT_TRUE(ServerRuns());
}

// 48 descriptors, with clients holding most of them, and then the limit
// lowered to the descriptors the server holds: the flood's connections find
// none left, so accepting them fails. The server counts the failures for its
// tick's log, goes on, takes the next client once the crowd and the flood
// are gone, and logs that it works again.
TEST_F(HalvexFloodTest, FloodUnderATinyDescriptorLimitNeverEndsTheServer)
{
    constexpr int kLimit = 48;
    StartUnderLimit(kLimit);
    auto client = NewClient();
    std::vector<std::unique_ptr<ProbeClient>> crowd;
    while (crowd.size() < 16 && DescriptorsBelow(m_halvex.Pid(), kLimit) + 6 <= kLimit) {
        crowd.push_back(NewClient());
    }
    // What the crowd leaves free depends on how many descriptors a client
    // and the server's own start take; with none left, any accept fails.
    ASSERT_TRUE(LowerSoftLimit(m_halvex.Pid(), LowestFreeDescriptor(m_halvex.Pid())));
    ProbeClient flooder(HALVEX_PROBE, m_runtime.Path());
    ASSERT_EQ(flooder.Ask("flood 300"), "flooded 300");
    const std::string failed = "Halvex: the registration pipe failed accepting a connection";
    EXPECT_TRUE(WaitForLog([&] { return LoggedFaults(failed) > 0; }));
    EXPECT_TRUE(ServerRuns());
    crowd.clear();
    EXPECT_TRUE(flooder.Ask("unflood").starts_with("unflooded "));

    ProbeClient next(HALVEX_PROBE, m_runtime.Path());
    EXPECT_EQ(next.Ask("register", 10s), "registered");
    EXPECT_EQ(next.Ask("init"), "init ok");
    EXPECT_EQ(next.Command("list").back(), "list 1");
    EXPECT_EQ(client->Command("list").back(), "list 1");
    EXPECT_TRUE(ServerRuns());
    // The crowd leaving may free descriptors in steps, so the flood can meet
    // a second shortage; the log's last word on the pipe is that it works again.
    EXPECT_TRUE(WaitForLog([&] {
        std::string last;
        ForEachLogLine([&](const std::string& line) {
            last = line.find("Halvex: the registration pipe ") != std::string::npos ? line : last;
        });
        return last.find("Halvex: the registration pipe works again") != std::string::npos;
    }));
}

// A registered client sending garbage, and another process connecting to
// the registration pipe and closing at once, thousands of times each: the
// log counts them in a few lines a tick, where it gave each its own line.
// The server in charge takes charge of its own log: one that earlier runs
// left just short of its bound becomes the older copy once these lines take
// it past, whole, and a new log goes on.
TEST_F(HalvexFloodTest, AFloodOfGarbageAddsLittleToTheLog)
{
    constexpr int kGarbage = 5000;   // of each kind: about 1 MB of log, a line each
    // 200 bytes short: the start line fits, the counted faults take it past.
    const std::string head = "09:00:00.000 Halvex: an earlier run's line ";
    const std::string earlier = head + std::string(CDeviceServerLog::kMaxBytes - 200 - head.size() - 1, 'x') + "\n";
    std::filesystem::create_directory(m_runtime.Path() + "/halvex");
    std::filesystem::permissions(m_runtime.Path() + "/halvex", std::filesystem::perms::owner_all);
    std::ofstream(m_runtime.Path() + kLogFiles[1]) << earlier;
    StartServer();
    auto client = NewClient();
    ProbeClient churner(HALVEX_PROBE, m_runtime.Path());
    const std::uintmax_t before = LogBytes();
    EXPECT_EQ(churner.Ask("churn 3000"), "churned 3000");
    EXPECT_EQ(client->Ask("garbage " + std::to_string(kGarbage)), "garbage sent");
    EXPECT_EQ(client->Command("list").back(), "list 1");   // read in order: the garbage was read before
    const std::string dropped = "Halvex: message dropped: its length runs past the bytes written";
    EXPECT_TRUE(WaitForLog([&] { return LoggedFaults(dropped) >= 2u * kGarbage; }));
    EXPECT_EQ(LoggedFaults(dropped), 2u * kGarbage);
    EXPECT_GT(LoggedFaults("Halvex: registration dropped: not a whole registration message"), 0u);
    EXPECT_LT(LogBytes() - before, 64u * 1024);
    EXPECT_TRUE(ServerRuns());
    std::ifstream copy(m_runtime.Path() + kLogFiles[0]);
    const std::string copied((std::istreambuf_iterator<char>(copy)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(copied.starts_with(earlier)) << "the log was not started anew while the server ran";
    EXPECT_TRUE(copied.ends_with("\n"));
}

} // namespace
