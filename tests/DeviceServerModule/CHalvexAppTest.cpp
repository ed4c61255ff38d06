// The program's own rules: the tick timing, the capture-library check, one
// instance at a time, and its ending paths, run in-process on a fake capture layer.

#include "DeviceServerModule/CHalvexApp.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "DeviceServerModule/CHolderRecord.h"
#include "DeviceServerModule/CStderrLog.h"
#include "DeviceServerModule/FakePcapWrapper.h"
#include "DeviceServerModule/RawFrameRights.h"
#include "DeviceServerModule/ProbeClient.h"
#include "platform/CDescriptor.h"
#include "platform/CDeviceServerLog.h"
#include "platform/CRuntimeDir.h"
#include "fixtures/NoFileAccessOverride.h"
#include "fixtures/TempRuntimeDir.h"
#include "fixtures/TestEnv.h"
#include "fixtures/WaitUntil.h"

namespace {

using namespace std::chrono_literals;

TEST(HalvexTimer, FirstCheckAtTickSevenThenEverySix)
{
    const struct {
        const char* name;
        int clients;
        int ticks;      // ticks run
        int endsOnTick; // 0: never ends within them
    } kCases[] = {
        {"no client: ends at the 14 s check", 0, 20, 7},
        {"a client stays: never ends", 1, 40, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        int tickCount = 0;
        int ended = 0;
        for (int tick = 1; tick <= c.ticks && ended == 0; ++tick) {
            if (CHalvexDlg::OnTimer(tickCount, c.clients, 5)) {
                ended = tick;
            }
        }
        EXPECT_EQ(ended, c.endsOnTick);
    }
    // A client leaves after the 14 s check passed: the next check is at 26 s (tick 13).
    int tickCount = 0;
    for (int tick = 1; tick <= 7; ++tick) {
        EXPECT_FALSE(CHalvexDlg::OnTimer(tickCount, 1, 5));
    }
    for (int tick = 8; tick <= 12; ++tick) {
        EXPECT_FALSE(CHalvexDlg::OnTimer(tickCount, 0, 5)) << tick;
    }
    EXPECT_TRUE(CHalvexDlg::OnTimer(tickCount, 0, 5));
}

TEST(HalvexCaptureLibrary, VersionRule)
{
    const struct {
        const char* text;
        bool ok;
    } kCases[] = {
        {"libpcap version 1.10.3 (with TPACKET_V3)", true},
        {"libpcap version 1.0.0", true},
        {"libpcap version 2.1", true},
        {"libpcap version 0.9.8", false},
        {"libpcap version ", false},
        {"libpcap version 1", false},
        {"some other library 1.2", false},
        {"", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CHalvexApp::IsPcapVersionSupported(c.text), c.ok);
    }
    EXPECT_TRUE(CHalvexApp::IsPcapInstalled());
}

class HalvexAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_runtime.Ok());
        options.server.registrationPause = 10ms;
        options.dialog.tick = 20ms;
        options.dialog.timerEndPause = 1ms;
        options.dialog.cancelEndPause = 1ms;
    }
    FakePcapWrapper pcap;
    CHalvexApp::Options options;
    TempRuntimeDir m_runtime{TempRuntimeDir::Layout::Xdg};
};

TEST_F(HalvexAppTest, EndsAtTheFirstCheckWithoutClients)
{
    CHalvexApp app(pcap, options);
    EXPECT_EQ(app.Run(-1), CHalvexApp::kExitOk);
    EXPECT_EQ(app.LastEndReason(), CHalvexDlg::EndReason::NoClient);
}

TEST_F(HalvexAppTest, RightsGoOnceEveryInterfaceIsOpenBeforeCaptureStarts)
{
    pcap.devices = {{"eth0", "first", true, Mac({0x00, 0x1B, 0x21, 0x0A, 0x00, 0x01})},
                    {"eth1", "second", true, Mac({0x00, 0x1B, 0x21, 0x0A, 0x00, 0x02})}};
    int calls = 0;
    options.adaptersOpened = [&] {
        ++calls;
        EXPECT_EQ(pcap.opened.load(), 2);
        EXPECT_EQ(pcap.CapturingCount(), 0u);
    };
    CHalvexApp app(pcap, options);
    EXPECT_EQ(app.Run(-1), CHalvexApp::kExitOk);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(pcap.opened.load(), 2);   // opened once, not again when capture starts
}

// What the program reports goes through its log; a run that could open no
// interface says why there, after its start line, for the clients to pass on.
TEST_F(HalvexAppTest, ARunThatOpensNoInterfaceSaysWhyInItsLog)
{
    const struct {
        const char* what;
        std::vector<FakePcapWrapper::Device> devices;
        bool rightsHeld;
        std::optional<std::string> reason;
    } kCases[] = {
        {"opened", {{"eth0", "", true, Mac({0x00, 0x1B, 0x21, 0x0A, 0x00, 0x01}), true}}, true, std::nullopt},
        {"rights missing",
         {{"eth0", "", true, Mac({0x00, 0x1B, 0x21, 0x0A, 0x00, 0x01}), false},
          {"eth1", "", true, Mac({0x00, 0x1B, 0x21, 0x0A, 0x00, 0x02}), false}},
         false,
         "Halvex lacks the raw-frame rights; as root, run: d=$(mktemp -d '/opt/zem/bin/.Halvex.XXXXXX') && install "
         "-o root -g alice -m 0750 '/opt/zem/bin/Halvex' \"$d/Halvex\" && setcap cap_net_raw+ep "
         "\"$d/Halvex\" && mv \"$d/Halvex\" '/opt/zem/bin/Halvex' && rmdir \"$d\" (to let a group of users use it "
         "instead, root keeping the file: chgrp GROUP '/opt/zem/bin/Halvex' && chmod 0750 '/opt/zem/bin/Halvex' && "
         "setcap cap_net_raw+ep '/opt/zem/bin/Halvex')"},
        {"each refused",
         {{"eth0", "", true, Mac({0x00, 0x1B, 0x21, 0x0A, 0x00, 0x01}), false},
          {"eth1", "", true, Mac({0x00, 0x1B, 0x21, 0x0A, 0x00, 0x02}), false}},
         true,
         "none of the 2 interfaces found could be opened (each one's error is logged)"},
        {"none found", {{"lo", "", false, Mac({0, 0, 0, 0, 0, 0}), true}}, true, "no Ethernet interface was found"},
    };
    const std::string path = CDeviceServerLog::Path();  // made in the runtime folder, as the program does
    ASSERT_EQ(path, m_runtime.Path() + "/halvex/Halvex.log");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(path);
        pcap.devices = c.devices;
        options.rawFrameRightsHeld = [&] { return c.rightsHeld; };
        options.program.standing = sProgramFile::eStanding::Own;
        options.program.path = "/opt/zem/bin/Halvex";
        options.rightsUser = [] { return sRightsUser{"alice", sRightsUser::eName::Login, "alice"}; };
        CDeviceServerLog log;
        ASSERT_TRUE(log.Open(path));
        {
            CStderrLog routed(log);
            ASSERT_TRUE(routed.Installed());
            CHalvexApp app(pcap, options);
            EXPECT_EQ(app.Run(-1), CHalvexApp::kExitOk);
        }
        EXPECT_EQ(CDeviceServerLog::ReadNoInterfaceReason(path), c.reason);
        std::ifstream in(path);
        std::string first;
        std::getline(in, first);
        EXPECT_NE(first.find(" Halvex: started (pid "), std::string::npos) << first;
    }
}

// Faults are counted and logged by the tick; those counted since the last
// tick are logged as the program ends, not lost.
TEST_F(HalvexAppTest, FaultsCountedSinceTheLastTickAreLoggedAsItEnds)
{
    options.dialog.tick = 1h;   // no tick comes
    const std::string path = CDeviceServerLog::Path();
    CDeviceServerLog log;
    ASSERT_TRUE(log.Open(path));
    {
        CStderrLog routed(log);
        CHalvexApp app(pcap, options);
        auto running = std::async(std::launch::async, [&] { return app.Run(-1); });
        ProbeClient client(HALVEX_PROBE, m_runtime.Path());
        EXPECT_EQ(client.Ask("register"), "registered");
        EXPECT_EQ(client.Ask("garbage 2"), "garbage sent");
        EXPECT_EQ(client.Command("list").back(), "list 0");   // read after the garbage
        app.PostCancel();
        ASSERT_EQ(running.wait_for(30s), std::future_status::ready);
    }
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(" Halvex: message dropped: its length runs past the bytes written, 4 times (the last from peer pid "),
              std::string::npos)
        << text;
}

TEST_F(HalvexAppTest, SecondInstanceGivesWayAndCancelEnds)
{
    options.dialog.tick = 10s;
    CHalvexApp first(pcap, options);
    auto running = std::async(std::launch::async, [&] { return first.Run(-1); });
    // Once the first serves, the registration pipe exists.
    const auto pipePath = std::filesystem::path(m_runtime.Path()) / "halvex";
    for (int i = 0; i < 500 && !std::filesystem::exists(pipePath / ipc::kDefaultPipeName); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    CHalvexApp second(pcap, options);
    EXPECT_EQ(second.Run(-1), CHalvexApp::kExitOk);
    EXPECT_FALSE(second.LastEndReason().has_value());

    first.PostCancel();
    ASSERT_EQ(running.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(running.get(), CHalvexApp::kExitOk);
    EXPECT_EQ(first.LastEndReason(), CHalvexDlg::EndReason::Cancelled);
}

// A second instance started while the first ends (a signal took it to the
// Cancel path, which pauses before it stops anything) serves once the first
// has ended, rather than give way to a server that is going.
TEST_F(HalvexAppTest, ASecondInstanceStartedWhileTheFirstEndsServesOnceItHasEnded)
{
    CHalvexApp::Options firstOptions = options;
    firstOptions.dialog.tick = 10s;
    firstOptions.dialog.cancelEndPause = 2s;   // as in production
    CHalvexApp first(pcap, firstOptions);
    auto running = std::async(std::launch::async, [&] { return first.Run(-1); });
    const std::string folder = m_runtime.Path() + "/halvex";
    const std::string pipe = folder + "/" + ipc::kDefaultPipeName;
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(pipe); }, 10s));
    first.PostCancel();
    // It says it is ending as it takes that path, before its pause: by the
    // time its registration pipe goes, which the path closes as its pause
    // begins, its record says so (said only after the pause, a start during
    // the pause would give way to it and serve no one).
    for (const auto until = std::chrono::steady_clock::now() + 10s;
         std::filesystem::exists(pipe) && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_FALSE(std::filesystem::exists(pipe));
    const CHolderRecord record(folder);
    ASSERT_EQ(record.EndingHolder(), ::getpid());

    CHalvexApp second(pcap, options);
    EXPECT_EQ(second.Run(-1), CHalvexApp::kExitOk);
    EXPECT_EQ(second.LastEndReason(), CHalvexDlg::EndReason::NoClient);
    ASSERT_EQ(running.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(first.LastEndReason(), CHalvexDlg::EndReason::Cancelled);
}

// A device server of another process as a start finds it: a child that took
// the instance lock, and beside it a second child that shares the lock's
// open file, as the teardown of a killed server keeps it, until let go.
class FakeHolder {
public:
    explicit FakeHolder(const std::string& folder) : m_folder(folder)
    {
        const CDescriptor lock(::open((folder + "/" + CHalvexApp::kMutexName + ".lock").c_str(),
                                      O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        int taken[2];
        if (lock.Get() < 0 || ::pipe2(taken, O_CLOEXEC) != 0) {
            return;
        }
        const CDescriptor takenRead(taken[0]);
        const CDescriptor takenWrite(taken[1]);
        // Only system calls in the children: the test process has threads.
        m_holder = ::fork();
        if (m_holder == 0) {
            const char byte = 1;
            if (::flock(lock.Get(), LOCK_EX) != 0 || ::write(takenWrite.Get(), &byte, 1) != 1) {
                ::_exit(1);
            }
            for (;;) {
                ::pause();
            }
        }
        char byte = 0;
        if (m_holder < 0 || ::read(takenRead.Get(), &byte, 1) != 1) {
            return;
        }
        int letGo[2];
        if (::pipe2(letGo, O_CLOEXEC) != 0) {
            return;
        }
        const CDescriptor letGoRead(letGo[0]);
        m_letGo = CDescriptor(letGo[1]);
        m_keeper = ::fork();
        if (m_keeper == 0) {
            ::close(letGo[1]);
            while (::read(letGo[0], &byte, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
    }
    ~FakeHolder()
    {
        for (const pid_t child : {m_holder, m_keeper}) {
            if (child > 0) {
                ::kill(child, SIGKILL);
                ::waitpid(child, nullptr, 0);
            }
        }
    }
    FakeHolder(const FakeHolder&) = delete;
    FakeHolder& operator=(const FakeHolder&) = delete;

    [[nodiscard]] bool Holds() const { return m_holder > 0 && m_keeper > 0; }
    [[nodiscard]] pid_t Pid() const { return m_holder; }
    // The holder's own record, as a server in charge writes it.
    [[nodiscard]] std::string Record(CHolderRecord::eState state) const
    {
        std::ifstream in("/proc/" + std::to_string(m_holder) + "/stat");
        std::string stat;
        std::getline(in, stat);
        const auto process = CHolderRecord::ParseStat(stat);
        return process ? CHolderRecord::Text({m_holder, process->startTime, state}) : std::string();
    }
    void WriteRecord(const std::string& text) const
    {
        std::ofstream(m_folder + "/" + CHolderRecord::kFileName, std::ios::trunc) << text;
    }
    // Killed and left unreaped, a zombie; the lock stays held until LetGo.
    bool Kill() const
    {
        ::kill(m_holder, SIGKILL);
        return WaitUntil(
            [&] {
                std::ifstream in("/proc/" + std::to_string(m_holder) + "/stat");
                std::string stat;
                std::getline(in, stat);
                const auto process = CHolderRecord::ParseStat(stat);
                return process && process->state == 'Z';
            },
            10s);
    }
    // The second child ends; the lock is free once the holder is gone too.
    void LetGo() { m_letGo.Close(); }

private:
    std::string m_folder;
    pid_t m_holder = -1;
    pid_t m_keeper = -1;
    CDescriptor m_letGo;
};

class HalvexHolderTest : public HalvexAppTest {
protected:
    void SetUp() override
    {
        HalvexAppTest::SetUp();
        const std::optional<std::string> folder = CRuntimeDir::Get();
        ASSERT_TRUE(folder);
        ASSERT_TRUE(m_holder.emplace(*folder).Holds());
    }
    // Runs a start, and makes sure the test goes on should it wait for ever.
    std::optional<int> Run(CHalvexApp& app)
    {
        auto running = std::async(std::launch::async, [&] { return app.Run(-1); });
        if (running.wait_for(30s) != std::future_status::ready) {
            (void)m_holder->Kill();
            m_holder->LetGo();
            running.wait();
            return std::nullopt;
        }
        return running.get();
    }
    std::optional<FakeHolder> m_holder;
};

// A server killed while its teardown keeps the lock a while (its capture
// sockets closing): a start that comes then serves once the lock is free.
TEST_F(HalvexHolderTest, AStartWaitsForAKilledServerWhoseTeardownKeepsTheLock)
{
    m_holder->WriteRecord(m_holder->Record(CHolderRecord::eState::Serving));
    ASSERT_TRUE(m_holder->Kill());
    CHalvexApp app(pcap, options);
    auto running = std::async(std::launch::async, [&] { return app.Run(-1); });
    // Well past the first wait, after which a start used to give way.
    std::this_thread::sleep_for(400ms);
    m_holder->LetGo();
    ASSERT_EQ(running.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(running.get(), CHalvexApp::kExitOk);
    EXPECT_EQ(app.LastEndReason(), CHalvexDlg::EndReason::NoClient);
}

// A holder seen serving, or one that cannot be told to be ending, is given
// way to at once: exit 0, nothing said.
TEST_F(HalvexHolderTest, AStartGivesWayToAHolderItCannotTellIsEnding)
{
    options.endingWait = 1h;
    const CHolderRecord::sEntry self{::getpid(), 1, CHolderRecord::eState::Ending};
    const struct {
        const char* what;
        std::string record;
    } kCases[] = {
        {"it serves", m_holder->Record(CHolderRecord::eState::Serving)},
        {"no record", ""},
        {"a record that does not parse", "ending\n"},
        {"a record of an ending process whose pid a later one holds", CHolderRecord::Text(self)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(m_runtime.Path() + "/halvex/" + CHolderRecord::kFileName);
        if (!c.record.empty()) {
            m_holder->WriteRecord(c.record);
        }
        CHalvexApp app(pcap, options);
        testing::internal::CaptureStderr();
        EXPECT_EQ(Run(app), CHalvexApp::kExitOk);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(app.LastEndReason().has_value());
    }
}

// A holder that stays ending past the bound ends the start with a line that
// the clients show as its reason.
TEST_F(HalvexHolderTest, AStartEndsWithItsLineWhenTheEndingServerStays)
{
    options.endingWait = 300ms;
    m_holder->WriteRecord(m_holder->Record(CHolderRecord::eState::Ending));
    CHalvexApp app(pcap, options);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run(app), CHalvexApp::kExitEndingServerStayed);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "Halvex: the device server that was ending (pid " + std::to_string(m_holder->Pid()) +
                        ") has not ended within 300 ms; start Halvex again once it has\n");
    EXPECT_EQ(CDeviceServerLog::StartReason(said, true), said.substr(0, said.size() - 1));
    EXPECT_FALSE(app.LastEndReason().has_value());
    EXPECT_EQ(CHalvexApp::EndingServerStayedLine(77, CHalvexApp::kEndingWait),
              "Halvex: the device server that was ending (pid 77) has not ended within 8 s; start Halvex again "
              "once it has");
}

// A runtime folder that cannot hold the instance lock ends the program, and
// its message names the folder and why, so the user knows what to move aside.
// Another user's folder is named as his whatever its mode, also where it is
// closed and so cannot be opened (met as a user does, root's override of file
// modes set aside).
TEST_F(HalvexAppTest, ARuntimeFolderThatCannotHoldTheLockIsNamed)
{
    const std::string folder = m_runtime.Path() + "/halvex";
    const std::string anotherUsers = "it belongs to another user (uid 65534); as root, move it aside, or set "
                                     "XDG_RUNTIME_DIR to a folder of your own, closed to others (mode 0700)";
    const auto anotherUsersFolder = [&](mode_t mode) {
        return ::geteuid() == 0 && std::filesystem::create_directory(folder) &&
               ::chown(folder.c_str(), 65534, 65534) == 0 && ::chmod(folder.c_str(), mode) == 0;
    };
    const struct {
        const char* what;
        std::function<bool()> make;   // false: this machine cannot stage it
        bool asUser;                  // root's override of file modes set aside
        std::string why;
    } kCases[] = {
        {"a file in its place", [&] { return std::ofstream(folder).good(); }, false,
         "it is not a folder; as its owner or root, move it aside"},
        {"a symbolic link in its place, to a folder of the user's own",
         [&] {
             std::filesystem::create_directory(m_runtime.Path() + "/elsewhere");
             std::filesystem::create_symlink(m_runtime.Path() + "/elsewhere", folder);
             return true;
         },
         false, "it is a symbolic link; as its owner or root, remove it"},
        {"another user's folder, open to all (0755)", [&] { return anotherUsersFolder(0755); }, false,
         anotherUsers},
        {"another user's folder, closed (0700)", [&] { return anotherUsersFolder(0700); }, true,
         anotherUsers},
    };
    bool unstaged = false;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder);
        CRuntimeDir::SetOverride(folder);   // checked anew
        if (!c.make()) {
            unstaged = true;
            continue;
        }
        std::optional<NoFileAccessOverride> asUser;
        if (c.asUser) {
            ASSERT_TRUE(asUser.emplace().Lowered());
        }
        CHalvexApp app(pcap, options);
        testing::internal::CaptureStderr();
        EXPECT_EQ(app.Run(-1), CHalvexApp::kExitNoCaptureLibrary);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Halvex: the runtime folder " + folder + " cannot hold the instance lock: " + c.why + "\n");
        EXPECT_FALSE(app.LastEndReason().has_value());
    }
    std::filesystem::remove_all(folder);
    if (unstaged) {
        HALVEX_SKIP_OR_FAIL("another user's folder needs root to stage");
    }
}

// A pipe the server cannot make ends it with a line that names the pipe and
// why, on its standard error and so in its log, where the clients find it as
// the reason of its run; it serves no one and says nothing as if it did. A
// runtime folder too long for a client's own pipe fails alike at start,
// naming that pipe, whether or not it leaves room for the registration pipe.
TEST_F(HalvexAppTest, APipeItCannotMakeEndsItWithALineSayingWhy)
{
    const std::string base = m_runtime.Path() + "/";
    // A folder whose pipe `name` has a path of `length` bytes (the lock file and the log may be longer).
    const auto folderFor = [&](std::size_t length, const std::string& name) {
        return base + std::string(length - base.size() - 1 - name.size(), 'r');
    };
    const std::string longest = CDeviceServerIPC::LongestClientPipeName();
    ASSERT_EQ(longest, "ClientReadPipe2147483647Svr");
    const passwd* me = ::getpwuid(::geteuid());
    ASSERT_NE(me, nullptr);
    int other = -1;
    const struct {
        const char* what;
        std::string folder;
        std::string pipe;        // the pipe named
        std::function<void()> make;
        std::string why;
        bool socketStays;        // a socket is left at the registration pipe's name
    } kCases[] = {
        {"the registration pipe's path too long", folderFor(121, ipc::kDefaultPipeName), longest, [] {},
         "the path is 135 bytes long, and a socket path holds at most 107; set XDG_RUNTIME_DIR to a folder at least 28 "
         "bytes shorter", false},
        {"a client's pipe path too long", folderFor(110, longest), longest, [] {},
         "the path is 110 bytes long, and a socket path holds at most 107; set XDG_RUNTIME_DIR to a folder at least 3 "
         "bytes shorter", false},
        {"another program serves the registration pipe", base + "halvex", ipc::kDefaultPipeName,
         [&] {
             ASSERT_TRUE(CRuntimeDir::Get());
             other = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s/%s", (base + "halvex").c_str(), ipc::kDefaultPipeName);
             ASSERT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
             ASSERT_EQ(::listen(other, 4), 0);
         },
         "another program (pid " + std::to_string(::getpid()) + ", user " + me->pw_name +
             ") serves it; end that program, or remove the socket", true},
    };
    pcap.devices = {{"eth0", "", true, Mac({0x00, 0x1B, 0x21, 0x0A, 0x00, 0x01}), true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        CRuntimeDir::SetOverride(c.folder);
        c.make();
        const std::string path = CDeviceServerLog::Path();
        ASSERT_EQ(path, c.folder + "/Halvex.log");
        const std::string line =
            "Halvex cannot serve: its pipe " + c.folder + "/" + c.pipe + " cannot be made: " + c.why;
        CDeviceServerLog log;
        ASSERT_TRUE(log.Open(path));
        testing::internal::CaptureStderr();
        int code = -1;
        {
            CStderrLog routed(log);
            ASSERT_TRUE(routed.Installed());
            CHalvexApp app(pcap, options);
            code = app.Run(-1);
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, CHalvexApp::kExitCannotServe);
        EXPECT_NE(code, CHalvexApp::kExitOk);
        // Its start line, then this one, and nothing else.
        EXPECT_TRUE(said.starts_with(std::string(CDeviceServerLog::kStartedLine) + " (pid ")) << said;
        EXPECT_EQ(said.substr(said.find('\n') + 1), line + "\n");
        EXPECT_EQ(CDeviceServerLog::ReadNoInterfaceReason(path), line);
        // Its own registration pipe goes; another program's stays.
        EXPECT_EQ(std::filesystem::exists(c.folder + "/" + ipc::kDefaultPipeName), c.socketStays);
    }
    ::close(other);
}

// Who may use the rights a start holds rests on who runs the file: its owner
// and the members of its group. The file's mode and ACLs are no facts of the
// verdict at all; a file that no longer carries the rights it was started
// with was changed since, and never serves by its new owner or group.
TEST(HalvexRawFrameRights, TheVerdictRestsOnWhoRunsTheFile)
{
    // An ordinary user holding the rights from another's file that still carries them.
    const sRawFrameRightsFacts base{1000, {1000, 27}, true, true, false, true, 0, 0, true};
    const struct {
        const char* what;
        std::function<void(sRawFrameRightsFacts&)> change;
        eRawFrameRightsVerdict verdict;
    } kCases[] = {
        {"another user's file", [](auto&) {}, eRawFrameRightsVerdict::NotTheUsersFile},
        {"the user's own file", [](auto& f) { f.fileOwner = 1000; }, eRawFrameRightsVerdict::Served},
        {"the user's real group", [](auto& f) { f.fileGroup = 1000; }, eRawFrameRightsVerdict::Served},
        {"a supplementary group of the user", [](auto& f) { f.fileGroup = 27; }, eRawFrameRightsVerdict::Served},
        {"a group of another user", [](auto& f) { f.fileGroup = 1001; f.fileOwner = 1001; },
         eRawFrameRightsVerdict::NotTheUsersFile},
        {"root runs it", [](auto& f) { f.user = 0; f.groups = {0}; }, eRawFrameRightsVerdict::Served},
        {"root, nothing readable", [](auto& f) { f = {}; }, eRawFrameRightsVerdict::Served},
        {"no right held", [](auto& f) { f.rightsHeld = false; }, eRawFrameRightsVerdict::Served},
        {"rights from the user's session, a file without any",
         [](auto& f) { f.rightsFromSession = true; f.fileCarriesRights = false; }, eRawFrameRightsVerdict::Served},
        {"rights from the file, which carries none now", [](auto& f) { f.fileCarriesRights = false; },
         eRawFrameRightsVerdict::FileChangedSinceStart},
        {"given to the user since, without its rights back",
         [](auto& f) { f.fileOwner = 1000; f.fileCarriesRights = false; },
         eRawFrameRightsVerdict::FileChangedSinceStart},
        {"capabilities unreadable", [](auto& f) { f.rightsKnown = false; f.rightsHeld = false; },
         eRawFrameRightsVerdict::Unknown},
        {"the running file unreadable", [](auto& f) { f.fileKnown = false; f.fileOwner = 1000; },
         eRawFrameRightsVerdict::Unknown},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        sRawFrameRightsFacts facts = base;
        c.change(facts);
        EXPECT_EQ(JudgeRawFrameRights(facts), c.verdict);
    }
}

} // namespace
