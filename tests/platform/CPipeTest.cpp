#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixtures/FolderEntries.h"
#include "fixtures/TempRuntimeDir.h"
#include "fixtures/TestEnv.h"
#include "platform/CPipe.h"
#include "platform/CRuntimeDir.h"

namespace {

using namespace std::chrono_literals;

class CPipeTest : public ::testing::Test
{
protected:
    std::string Name(const char* base) const { return base + std::to_string(getpid()); }

    // A raw socket bound at the pipe path, listening or not.
    int BindRaw(const std::string& name, bool listening)
    {
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s/%s", m_runtime.Path().c_str(), name.c_str());
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        if (listening) {
            EXPECT_EQ(listen(fd, 4), 0);
        }
        return fd;
    }

    TempRuntimeDir m_runtime;
    CPipe& m_pipe = CPipe::GetInstance();
};

// A client learns which process serves the pipe it opened last (the device
// server it talks to), as the kernel told it at connect, and keeps it after
// the handle closes.
TEST_F(CPipeTest, OpenPipeRemembersTheProcessItReached)
{
    const std::string name = Name("Served");
    int ready[2];
    int done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Listens at the pipe's path until told to end.
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s/%s", m_runtime.Path().c_str(), name.c_str());
        const bool listening = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd, 4) == 0;
        (void)!write(ready[1], listening ? "l" : "x", 1);
        char c;
        (void)!read(done[0], &c, 1);
        _exit(listening ? 0 : 1);
    }
    char c = 0;
    pollfd p{ready[0], POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 10000), 1);
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'l');

    const int theirs = m_pipe.OpenPipe(name.c_str());
    ASSERT_GT(theirs, 2);
    EXPECT_EQ(m_pipe.LastOpenedPeerPid(), child);
    m_pipe.ClosePipe(theirs);
    EXPECT_EQ(m_pipe.LastOpenedPeerPid(), child);
    EXPECT_EQ(m_pipe.OpenPipe(Name("Nobody").c_str()), 0);   // no reader: nothing changes
    EXPECT_EQ(m_pipe.LastOpenedPeerPid(), child);

    // Then a pipe of this process's own.
    const std::string own = Name("Own");
    const int server = m_pipe.CreateServerPipe(own.c_str(), kPipeBufferSize);
    ASSERT_GT(server, 2);
    const int writer = m_pipe.OpenPipe(own.c_str());
    ASSERT_GT(writer, 2);
    EXPECT_EQ(m_pipe.LastOpenedPeerPid(), getpid());
    m_pipe.ClosePipe(writer);
    m_pipe.ClosePipe(server);

    (void)!write(done[1], "e", 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const int fd : {ready[0], ready[1], done[0], done[1]}) {
        close(fd);
    }
}

TEST_F(CPipeTest, WriterBeforeTheWaitIsConnectedAndMessagesArrive)
{
    const std::string name = Name("Basic");
    const int server = m_pipe.CreateServerPipe(name.c_str(), kPipeBufferSize);
    ASSERT_GT(server, 2);
    struct stat st {};
    ASSERT_EQ(stat((m_runtime.Path() + "/" + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const int writer = m_pipe.OpenPipe(name.c_str());  // opened before the wait
    ASSERT_GT(writer, 2);
    EXPECT_TRUE(m_pipe.WaitForClient(server));
    EXPECT_EQ(m_pipe.GetPeerPid(server), getpid());

    for (const std::string text : {"hello", "second message"}) {
        EXPECT_EQ(m_pipe.WritePipe(writer, text.data(), static_cast<uint32_t>(text.size())), 0);
        char buffer[kPipeBufferSize] = {};
        uint32_t read = 0;
        EXPECT_EQ(m_pipe.ReadPipe(server, buffer, sizeof buffer, &read), PipeReadResult::Whole);
        EXPECT_EQ(std::string(buffer, read), text);
    }
    EXPECT_EQ(m_pipe.FlushPipe(writer), 1);  // everything written was read
    EXPECT_EQ(m_pipe.FlushPipe(0), 0);
    EXPECT_EQ(m_pipe.ClosePipe(writer), 1);
    EXPECT_EQ(m_pipe.ClosePipe(server), 1);
    EXPECT_NE(stat((m_runtime.Path() + "/" + name).c_str(), &st), 0);  // unbound with its last instance
}

TEST_F(CPipeTest, LongMessageComesOutInParts)
{
    const std::string name = Name("Parts");
    const int server = m_pipe.CreateServerPipe(name.c_str(), kPipeBufferSize);
    const int writer = m_pipe.OpenPipe(name.c_str());
    ASSERT_TRUE(m_pipe.WaitForClient(server));

    std::vector<uint8_t> message(3138);  // six interface records
    std::iota(message.begin(), message.end(), uint8_t{0});
    const uint8_t next[] = {0xAB};
    ASSERT_EQ(m_pipe.WritePipe(writer, message.data(), static_cast<uint32_t>(message.size())), 0);
    ASSERT_EQ(m_pipe.WritePipe(writer, next, sizeof next), 0);

    std::vector<uint8_t> buffer(kPipeBufferSize);
    uint32_t read = 0;
    ASSERT_EQ(m_pipe.ReadPipe(server, buffer.data(), kPipeBufferSize, &read), PipeReadResult::MoreData);
    ASSERT_EQ(read, kPipeBufferSize);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), message.begin()));
    ASSERT_EQ(m_pipe.ReadPipe(server, buffer.data(), kPipeBufferSize, &read), PipeReadResult::Whole);
    ASSERT_EQ(read, 98u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 98, message.begin() + kPipeBufferSize));
    ASSERT_EQ(m_pipe.ReadPipe(server, buffer.data(), kPipeBufferSize, &read), PipeReadResult::Whole);
    EXPECT_EQ(read, 1u);
    EXPECT_EQ(buffer[0], 0xAB);

    // The largest message still goes through whole.
    std::vector<uint8_t> largest(kPipeMaxMessage, 0x5A);
    ASSERT_EQ(m_pipe.WritePipe(writer, largest.data(), kPipeMaxMessage), 0);
    std::vector<uint8_t> all(kPipeMaxMessage);
    ASSERT_EQ(m_pipe.ReadPipe(server, all.data(), kPipeMaxMessage, &read), PipeReadResult::Whole);
    EXPECT_EQ(read, kPipeMaxMessage);
    EXPECT_EQ(all, largest);
    m_pipe.ClosePipe(writer);
    m_pipe.ClosePipe(server);
}

TEST_F(CPipeTest, GonePeersAndMissingHandles)
{
    const std::string name = Name("Gone");
    char buffer[16];
    uint32_t read = 99;
    EXPECT_EQ(m_pipe.ReadPipe(0, buffer, sizeof buffer, &read), PipeReadResult::Failed);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(m_pipe.WritePipe(0, "x", 1), -1);
    EXPECT_EQ(m_pipe.OpenPipe(name.c_str()), 0);  // nobody reads it
    EXPECT_EQ(m_pipe.OpenPipe("../escape"), 0);

    const int server = m_pipe.CreateServerPipe(name.c_str(), kPipeBufferSize);
    const int writer = m_pipe.OpenPipe(name.c_str());
    ASSERT_TRUE(m_pipe.WaitForClient(server));
    EXPECT_EQ(m_pipe.ReadPipeFor(server, buffer, sizeof buffer, &read, 10), PipeReadResult::Pending);
    EXPECT_EQ(m_pipe.ReadPipeFor(server, buffer, sizeof buffer, &read, 0), PipeReadResult::Pending);

    // The writer leaves: the reader gets what it wrote, then sees 41, also
    // when it only looks.
    ASSERT_EQ(m_pipe.WritePipe(writer, "last", 4), 0);
    m_pipe.ClosePipe(writer);
    EXPECT_EQ(m_pipe.ReadPipeFor(server, buffer, sizeof buffer, &read, 0), PipeReadResult::Whole);
    EXPECT_EQ(std::string(buffer, read), "last");
    EXPECT_EQ(m_pipe.ReadPipeFor(server, buffer, sizeof buffer, &read, 0), PipeReadResult::Failed);
    EXPECT_EQ(m_pipe.ReadPipe(server, buffer, sizeof buffer, &read), PipeReadResult::Failed);
    EXPECT_EQ(m_pipe.WritePipe(writer, "x", 1), 1);  // closed handle

    // The reader leaves: writing fails without SIGPIPE ending this process.
    m_pipe.ClosePipe(server);
    const int server2 = m_pipe.CreateServerPipe(name.c_str(), kPipeBufferSize);
    const int writer2 = m_pipe.OpenPipe(name.c_str());
    ASSERT_TRUE(m_pipe.WaitForClient(server2));
    EXPECT_NE(writer2, writer);  // a closed handle is never handed out again
    m_pipe.ClosePipe(server2);
    EXPECT_EQ(m_pipe.WritePipe(writer2, "x", 1), 1);
    m_pipe.ClosePipe(writer2);
}

// A server taking writers one after another makes its next instance before
// it closes the one it is done with, as the device server's registration
// pipe does: the next takes a writer that came while none waited.
TEST_F(CPipeTest, WriterQueuedWhileNoInstanceWaitsIsTakenByTheNext)
{
    const std::string name = Name("Queue");
    const int first = m_pipe.CreateServerPipe(name.c_str(), kPipeBufferSize);
    const int early = m_pipe.OpenPipe(name.c_str());
    ASSERT_TRUE(m_pipe.WaitForClient(first));
    const int late = m_pipe.OpenPipe(name.c_str());  // arrives while the server is busy
    ASSERT_GT(late, 2);
    ASSERT_EQ(m_pipe.WritePipe(late, "reg", 3), 0);
    const int second = m_pipe.CreateServerPipe(name.c_str(), kPipeBufferSize);
    m_pipe.ClosePipe(first);

    ASSERT_TRUE(m_pipe.WaitForClientFor(second, 10000));
    char buffer[8];
    uint32_t read = 0;
    EXPECT_EQ(m_pipe.ReadPipe(second, buffer, sizeof buffer, &read), PipeReadResult::Whole);
    EXPECT_EQ(std::string(buffer, read), "reg");
    for (int handle : {early, late, second}) {
        m_pipe.ClosePipe(handle);
    }
}

// Closing the last instance of a name leaves nothing of it, whatever its
// writers did: the socket file goes, a writer still queued finds its pipe
// closed, a new one is refused, and no descriptor stays once the writers
// close too (before or after the reader).
TEST_F(CPipeTest, ClosingTheLastInstanceLeavesNothingOfTheName)
{
    for (const bool writersLeaveFirst : {true, false}) {
        SCOPED_TRACE(writersLeaveFirst ? "writers leave first" : "writers stay");
        const std::string name = Name("Last") + (writersLeaveFirst ? "a" : "b");
        const int descriptors = CountEntries("/proc/self/fd");
        const int server = m_pipe.CreateServerPipe(name.c_str(), kPipeBufferSize);
        const int taken = m_pipe.OpenPipe(name.c_str());
        ASSERT_TRUE(m_pipe.WaitForClient(server));
        const int queued = m_pipe.OpenPipe(name.c_str());  // never taken
        ASSERT_GT(queued, 2);
        if (writersLeaveFirst) {
            m_pipe.ClosePipe(taken);
            m_pipe.ClosePipe(queued);
        }
        m_pipe.ClosePipe(server);
        EXPECT_FALSE(std::filesystem::exists(m_runtime.Path() + "/" + name));
        EXPECT_EQ(m_pipe.OpenPipe(name.c_str()), 0);
        if (!writersLeaveFirst) {
            EXPECT_EQ(m_pipe.InputWaiting(queued), 1);  // the end of its connection
            EXPECT_EQ(m_pipe.WritePipe(queued, "x", 1), 1);
            m_pipe.ClosePipe(taken);
            m_pipe.ClosePipe(queued);
        }
        EXPECT_EQ(CountEntries("/proc/self/fd"), descriptors);
    }
}

TEST_F(CPipeTest, TimedWaitTakesAQueuedWriterEvenWithNoTimeToWait)
{
    for (const uint32_t milliseconds : {0u, 1u}) {
        SCOPED_TRACE(milliseconds);
        const std::string name = Name("NoWait") + "_" + std::to_string(milliseconds);
        const int server = m_pipe.CreateServerPipe(name.c_str(), kPipeBufferSize);
        ASSERT_GT(server, 2);
        EXPECT_FALSE(m_pipe.WaitForClientFor(server, milliseconds));  // nobody yet
        const int writer = m_pipe.OpenPipe(name.c_str());
        ASSERT_GT(writer, 2);
        EXPECT_TRUE(m_pipe.WaitForClientFor(server, milliseconds));
        EXPECT_EQ(m_pipe.GetPeerPid(server), getpid());
        m_pipe.ClosePipe(writer);
        m_pipe.ClosePipe(server);
    }
}

TEST_F(CPipeTest, DisconnectWakesABlockedWait)
{
    const std::string name = Name("Wake");
    const int server = m_pipe.CreateServerPipe(name.c_str(), kPipeBufferSize);
    ASSERT_GT(server, 2);
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = m_pipe.WaitForClient(server) ? 1 : 0; });
    EXPECT_EQ(m_pipe.DisconnectPipe(server), 1);
    waiter.join();
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(m_pipe.WaitForClientFor(server, 10));
    m_pipe.ClosePipe(server);
}

// One wait over many connections: it tells which hold input, returns on
// time-out with none, and counts a closed handle as ready at once. A
// connection broken from another thread wakes it.
TEST_F(CPipeTest, WaitAnyInputTellsWhichConnectionsHoldInput)
{
    const std::string name = Name("Any");
    std::vector<int> servers;
    std::vector<int> writers;
    for (int i = 0; i < 3; ++i) {
        servers.push_back(m_pipe.CreateServerPipe(name.c_str(), kPipeBufferSize));
        writers.push_back(m_pipe.OpenPipe(name.c_str()));
        ASSERT_TRUE(m_pipe.WaitForClient(servers.back()));
    }
    std::vector<int> ready{42};
    EXPECT_EQ(m_pipe.WaitAnyInput(servers, ready, 20), 0);
    EXPECT_TRUE(ready.empty());

    EXPECT_EQ(m_pipe.WritePipe(writers[1], "x", 1), 0);
    EXPECT_EQ(m_pipe.WaitAnyInput(servers, ready, 5000), 1);
    EXPECT_EQ(ready, std::vector<int>{servers[1]});

    const int closed = servers[1];
    m_pipe.ClosePipe(closed);
    const std::vector<int> withClosed{servers[0], closed, servers[2]};
    EXPECT_EQ(m_pipe.WaitAnyInput(withClosed, ready, 5000), 1);
    EXPECT_EQ(ready, std::vector<int>{closed});

    const std::vector<int> open{servers[0], servers[2]};
    std::thread breaker([&] {
        std::this_thread::sleep_for(50ms);
        m_pipe.DisconnectPipe(servers[2]);
    });
    EXPECT_EQ(m_pipe.WaitAnyInput(open, ready, 10000), 1);
    breaker.join();
    EXPECT_EQ(ready, std::vector<int>{servers[2]});
    for (const int handle : {servers[0], servers[2], writers[0], writers[1], writers[2]}) {
        m_pipe.ClosePipe(handle);
    }
}

TEST_F(CPipeTest, LeftoverSocketFileAndLiveReader)
{
    const std::string stale = Name("Stale");
    close(BindRaw(stale, false));  // a reader that died without cleaning up
    const int server = m_pipe.CreateServerPipe(stale.c_str(), kPipeBufferSize);
    ASSERT_GT(server, 2);
    const int writer = m_pipe.OpenPipe(stale.c_str());
    EXPECT_GT(writer, 2);
    EXPECT_TRUE(m_pipe.WaitForClient(server));
    m_pipe.ClosePipe(writer);
    m_pipe.ClosePipe(server);

    const std::string live = Name("Live");
    const int other = BindRaw(live, true);  // another process serving the name
    EXPECT_EQ(m_pipe.CreateServerPipe(live.c_str(), kPipeBufferSize), 0);
    close(other);
}

// A pipe that cannot be made says why, in words that tell the user what to
// mend: how far its path passes a socket path's limit, what is in its place,
// or who serves it; what is there stays. The reason is the calling thread's,
// as errno is.
TEST_F(CPipeTest, APipeThatCannotBeMadeSaysWhy)
{
    const std::string tooLong(100, 'L');
    const std::string tooLongPath = m_runtime.Path() + "/" + tooLong;
    ASSERT_GT(tooLongPath.size(), CPipe::kMaxPathLength);
    const passwd* me = getpwuid(geteuid());
    ASSERT_NE(me, nullptr);
    int other = -1;
    // A live reader whose queue of writers is full answers a connect with
    // EAGAIN, as a dead one never does: it is in use, not left over.
    int full = -1;
    std::vector<int> queued;
    const auto fillQueue = [&](const std::string& name) {
        full = BindRaw(name, false);
        ASSERT_EQ(listen(full, 0), 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s/%s", m_runtime.Path().c_str(), name.c_str());
        for (int i = 0; i < 64; ++i) {
            const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK, 0);
            if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
                ASSERT_EQ(errno, EAGAIN);
                close(fd);
                return;
            }
            queued.push_back(fd);
        }
        FAIL() << "the queue never filled";
    };
    using Why = CPipe::sCreateFailure::eWhy;
    const struct {
        const char* what;
        std::string name;
        std::function<void(const std::string& path)> make;
        Why why;
        int error;
        std::string text;
    } kCases[] = {
        {"a path too long", tooLong, [](const std::string&) {}, Why::PathTooLong, ENAMETOOLONG,
         "the path is " + std::to_string(tooLongPath.size()) + " bytes long, and a socket path holds at most 107; set "
         "XDG_RUNTIME_DIR to a folder at least " + std::to_string(tooLongPath.size() - 107) + " bytes shorter"},
        {"a folder in its place", Name("Folder"), [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); },
         Why::NotASocket, EEXIST, "a folder is there, not a socket; move it aside"},
        {"another program's socket", Name("Taken"), [&](const std::string&) { other = BindRaw(Name("Taken"), true); },
         Why::InUse, EADDRINUSE,
         "another program (pid " + std::to_string(getpid()) + ", user " + me->pw_name +
             ") serves it; end that program, or remove the socket"},
        {"another program's socket with a full queue", Name("Full"), [&](const std::string&) { fillQueue(Name("Full")); },
         Why::InUse, EADDRINUSE,
         std::string("another program (user ") + me->pw_name + ") serves it; end that program, or remove the socket"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string path = m_runtime.Path() + "/" + c.name;
        c.make(path);
        struct stat before {};
        const bool there = lstat(path.c_str(), &before) == 0;
        errno = 0;
        EXPECT_EQ(m_pipe.CreateServerPipe(c.name.c_str(), kPipeBufferSize), 0);
        EXPECT_EQ(errno, c.error);
        const CPipe::sCreateFailure failure = CPipe::LastCreateFailure();
        EXPECT_EQ(failure.why, c.why);
        EXPECT_EQ(failure.path, path);
        EXPECT_EQ(failure.Text(), c.text);
        struct stat after {};
        EXPECT_EQ(lstat(path.c_str(), &after) == 0, there);
        if (there) {
            EXPECT_EQ(after.st_ino, before.st_ino) << "what was there was replaced";
        }
        // Only the path's length is known before anything is made.
        const auto problem = CPipe::PathProblem(c.name.c_str());
        EXPECT_EQ(problem.has_value(), c.why == Why::PathTooLong);
        if (problem) {
            EXPECT_EQ(problem->Text(), c.text);
        }
        // Another thread's own reason is untouched.
        Why elsewhere = c.why;
        std::thread([&] { elsewhere = CPipe::LastCreateFailure().why; }).join();
        EXPECT_EQ(elsewhere, Why::None);
    }
    close(other);
    for (const int fd : queued) {
        close(fd);
    }
    close(full);
    const std::string name = Name("Made");
    const int server = m_pipe.CreateServerPipe(name.c_str(), kPipeBufferSize);
    ASSERT_NE(server, 0);
    EXPECT_EQ(CPipe::LastCreateFailure().why, Why::None);
    m_pipe.ClosePipe(server);
}

TEST_F(CPipeTest, PeerOfAnotherUserIsRefused)
{
    if (geteuid() != 0) {
        HALVEX_SKIP_OR_FAIL("needs root to run a peer under another user");
    }
    const std::string name = Name("Foreign");
    const int server = m_pipe.CreateServerPipe(name.c_str(), kPipeBufferSize);
    ASSERT_GT(server, 2);
    // Open the folder and socket to everyone, so only the peer check stands.
    const std::string path = m_runtime.Path() + "/" + name;
    ASSERT_EQ(chmod(m_runtime.Path().c_str(), 0711), 0);
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);

    int sync[2];
    ASSERT_EQ(pipe(sync), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(2);
        }
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        (void)!write(sync[1], connected ? "c" : "x", 1);
        char c;
        const ssize_t n = recv(fd, &c, 1, 0);  // the server closes on us
        _exit(connected && n <= 0 ? 0 : 1);
    }
    pollfd p{sync[0], POLLIN, 0};
    char c = 0;
    ASSERT_EQ(poll(&p, 1, 10000), 1);
    ASSERT_EQ(read(sync[0], &c, 1), 1);
    ASSERT_EQ(c, 'c');

    // The foreign peer is first in the queue; the wait skips it.
    const int writer = m_pipe.OpenPipe(name.c_str());
    ASSERT_TRUE(m_pipe.WaitForClient(server));
    EXPECT_EQ(m_pipe.GetPeerPid(server), getpid());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    m_pipe.ClosePipe(writer);
    m_pipe.ClosePipe(server);
    close(sync[0]);
    close(sync[1]);
}

// Another user's socket at a pipe's name is named with its owner (by name,
// or by number where the owner has none) and what this user may do about
// it, whether or not its mode lets this user connect; it stays. Root makes
// the sockets in the runtime folder of the user with uid 65534, who then
// tries the pipes.
TEST_F(CPipeTest, AnotherUsersSocketNamesItsOwner)
{
    if (geteuid() != 0) {
        HALVEX_SKIP_OR_FAIL("needs root to make another user's sockets");
    }
    constexpr uid_t kUser = 65534;
    uid_t nameless = 54321;
    while (getpwuid(nameless) != nullptr) {
        ++nameless;
    }
    const passwd* root = getpwuid(0);
    ASSERT_NE(root, nullptr);
    const std::string rootName = root->pw_name;
    const std::string folder = m_runtime.Path() + "/user";
    ASSERT_EQ(chmod(m_runtime.Path().c_str(), 0711), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chown(folder.c_str(), kUser, kUser), 0);
    const std::string removal = "; or remove the socket, which this user may do as the runtime folder's owner";
    const struct {
        std::string name;
        uid_t owner;
        mode_t mode;
        std::string text;
    } kCases[] = {
        {"Closed", 0, 0600,
         "a socket of user " + rootName + " is there, which this user may not connect to; if a program of user " +
             rootName + " serves it, end that program" + removal},
        {"Nameless", nameless, 0600,
         "a socket of user " + std::to_string(nameless) + " is there, which this user may not connect to; if a "
         "program of user " + std::to_string(nameless) + " serves it, end that program" + removal},
        {"Open", 0, 0666,
         "another program (pid " + std::to_string(getpid()) + ", user " + rootName +
             ") serves it; end that program, or remove the socket, which this user may do as the runtime folder's owner"},
    };
    std::vector<int> sockets;
    for (const auto& c : kCases) {
        const std::string path = folder + "/" + c.name;
        sockets.push_back(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        ASSERT_EQ(bind(sockets.back(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(listen(sockets.back(), 4), 0);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        ASSERT_EQ(chown(path.c_str(), c.owner, c.owner), 0);
    }

    int texts[2];
    ASSERT_EQ(pipe(texts), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(texts[0]);
        if (setgroups(0, nullptr) != 0 || setgid(kUser) != 0 || setuid(kUser) != 0) {
            _exit(2);
        }
        CRuntimeDir::SetOverride(folder);
        std::string said;
        for (const auto& c : kCases) {
            const bool made = CPipe::GetInstance().CreateServerPipe(c.name.c_str(), kPipeBufferSize) != 0;
            said += (made ? std::string("made") : CPipe::LastCreateFailure().Text()) + "\n";
        }
        (void)!write(texts[1], said.data(), said.size());
        _exit(0);
    }
    close(texts[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = read(texts[0], buffer, sizeof buffer)) > 0;) {
        said.append(buffer, static_cast<std::size_t>(n));
    }
    close(texts[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::string expected;
    for (const auto& c : kCases) {
        expected += c.text + "\n";
        struct stat st {};
        EXPECT_EQ(lstat((folder + "/" + c.name).c_str(), &st), 0) << c.name << " was removed";
    }
    EXPECT_EQ(said, expected);
    for (const int fd : sockets) {
        close(fd);
    }
}

} // namespace
