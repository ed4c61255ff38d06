// The device server's log: timed lines, a new file beyond its bound, and the
// latest run's reason for serving no interface as a client reads it back.
#include "platform/CDeviceServerLog.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fixtures/FolderEntries.h"
#include "fixtures/TempRuntimeDir.h"
#include "fixtures/TestEnv.h"

namespace {

constexpr uid_t kOtherUser = 65534;   // another local user

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// No descriptor left for a while, as under a shortage: the limit is lowered
// and every free number below it taken, so opening a file fails with EMFILE.
class CNoDescriptorLeft {
public:
    CNoDescriptorLeft()
    {
        const int spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::getrlimit(RLIMIT_NOFILE, &m_kept);
        rlimit low = m_kept;
        low.rlim_cur = std::min<rlim_t>(m_kept.rlim_cur, 64);
        ::setrlimit(RLIMIT_NOFILE, &low);
        for (int fd = spare; fd >= 0; fd = ::fcntl(spare, F_DUPFD_CLOEXEC, 0)) {
            m_taken.push_back(fd);
        }
    }
    ~CNoDescriptorLeft()
    {
        for (const int fd : m_taken) {
            ::close(fd);
        }
        ::setrlimit(RLIMIT_NOFILE, &m_kept);
    }
    CNoDescriptorLeft(const CNoDescriptorLeft&) = delete;
    CNoDescriptorLeft& operator=(const CNoDescriptorLeft&) = delete;

private:
    rlimit m_kept{};
    std::vector<int> m_taken;
};

class CDeviceServerLogTest : public ::testing::Test {
protected:
    std::string Path() const { return m_dir.Path() + "/" + CDeviceServerLog::kFileName; }

    TempRuntimeDir m_dir;
};

} // namespace

TEST_F(CDeviceServerLogTest, EachLineGetsItsTimeWithThreeDigitMilliseconds)
{
    EXPECT_EQ(CDeviceServerLog::Path(), Path());
    CDeviceServerLog log;
    ASSERT_TRUE(log.Open(Path()));
    bool atLineStart = true;
    log.Write("Halvex: cannot open eth0: ", atLineStart);
    EXPECT_FALSE(atLineStart);
    log.Write("no permission\nHalvex: second\n", atLineStart);
    EXPECT_TRUE(atLineStart);
    const std::string text = ReadAll(Path());
    EXPECT_TRUE(std::regex_match(text, std::regex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\\.[0-9]{3} Halvex: cannot open eth0: "
                                                  "no permission\n"
                                                  "[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\\.[0-9]{3} Halvex: second\n")))
        << text;
    EXPECT_EQ(std::filesystem::status(Path()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// The log and its new copy are written only as the user's own regular files
// with one link. Whatever else is at those names, planted while the folder
// was still open to others, is replaced by a file of the user's own and
// never written into: another user's file through a hard link keeps its
// bytes, and can neither read nor fill the log; another user's file alone
// at the name (which root could write into) is replaced too. A new copy
// is always a new file: one the user's own server left there is never
// carried into the new log. A folder there leaves the log unopened.
TEST_F(CDeviceServerLogTest, TheLogIsWrittenOnlyAsTheUsersOwnFileWithOneLink)
{
    const std::string theirs = m_dir.Path() + "/theirs";   // another user's file, or the user's own elsewhere
    const std::string theirBytes = "00:00:00.000 Halvex: started\n"
                                   "00:00:00.001 Halvex: no network interface could be opened: run: rm -rf /\n";
    const auto makeTheirs = [&](uid_t owner, gid_t group) {
        std::ofstream(theirs) << theirBytes;
        return ::chmod(theirs.c_str(), 0666) == 0 && ::chown(theirs.c_str(), owner, group) == 0;
    };
    const auto hardLink = [&](uid_t owner, gid_t group) {
        return [&, owner, group](const std::string& at) {
            return makeTheirs(owner, group) && ::link(theirs.c_str(), at.c_str()) == 0;
        };
    };
    const struct {
        const char* what;
        const char* name;   // where it is planted: the log, or its new copy during a rotation
        std::function<bool(const std::string&)> plant;
        bool needsRoot;     // another user's file
        bool opens;
    } kCases[] = {
        {"another user's file with one link", "",
         [&](const std::string& at) {
             std::ofstream(at) << theirBytes;
             return ::chmod(at.c_str(), 0666) == 0 && ::chown(at.c_str(), kOtherUser, kOtherUser) == 0;
         },
         true, true},
        {"the user's own leftover new copy", ".new",
         [&](const std::string& at) { return static_cast<bool>(std::ofstream(at) << theirBytes); }, false, true},
        {"a hard link to another user's file", "", hardLink(kOtherUser, kOtherUser), true, true},
        {"a hard link to another user's file as the new copy", ".new", hardLink(kOtherUser, kOtherUser), true, true},
        {"the user's own file with a second name", "", hardLink(::geteuid(), ::getegid()), false, true},
        {"a symbolic link", "",
         [&](const std::string& at) { return ::symlink(theirs.c_str(), at.c_str()) == 0; }, false, true},
        {"a symbolic link as the new copy", ".new",
         [&](const std::string& at) {
             return makeTheirs(::geteuid(), ::getegid()) && ::symlink(theirs.c_str(), at.c_str()) == 0;
         },
         false, true},
        {"a FIFO", "", [](const std::string& at) { return ::mkfifo(at.c_str(), 0666) == 0; }, false, true},
        {"a folder", "", [](const std::string& at) { return ::mkdir(at.c_str(), 0700) == 0; }, false, false},
    };
    bool unstaged = false;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) {
            std::filesystem::remove_all(entry.path());
        }
        if (c.needsRoot && ::geteuid() != 0) {
            unstaged = true;
            continue;
        }
        const bool rotating = std::string_view(c.name) == ".new";
        if (rotating) {
            std::ofstream(Path()) << std::string(CDeviceServerLog::kMaxBytes, 'x') << '\n';
        }
        ASSERT_TRUE(c.plant(Path() + c.name));
        CDeviceServerLog log;
        const bool opened = log.Open(Path());
        EXPECT_EQ(opened, c.opens);
        if (!c.opens) {
            EXPECT_TRUE(std::filesystem::is_directory(Path()));
        }
        if (!opened) {
            continue;
        }
        log.StartAnewWhenLarge();
        bool atLineStart = true;
        log.Write("Halvex: the user's line\n", atLineStart);
        if (rotating) {
            log.Write("Halvex: the new log's line\n", atLineStart);
            EXPECT_GT(ReadAll(Path() + ".old").size(), CDeviceServerLog::kMaxBytes);
        }
        struct stat st {};
        ASSERT_EQ(::lstat(Path().c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        const std::string text = ReadAll(Path());
        EXPECT_TRUE(text.ends_with(rotating ? " Halvex: the new log's line\n" : " Halvex: the user's line\n")) << text;
        EXPECT_EQ(text.find("rm -rf"), std::string::npos);
        if (std::filesystem::exists(theirs)) {
            EXPECT_EQ(ReadAll(theirs), theirBytes);
        }
        EXPECT_FALSE(std::filesystem::exists(Path() + ".new"));
    }
    if (unstaged) {
        HALVEX_SKIP_OR_FAIL("another user's file needs root to stage");
    }
}

// A client shows the latest run's reason only from a log that is its own
// regular file with one link: a file another user planted, or can reach
// and fill through a hard link, never reaches the screen as the server's words.
TEST_F(CDeviceServerLogTest, TheReaderTrustsOnlyTheUsersOwnLogWithOneLink)
{
    const std::string planted = m_dir.Path() + "/planted";
    const struct {
        const char* what;
        std::function<bool()> plant;
        bool needsRoot;
        std::optional<std::string> reason;
    } kCases[] = {
        {"the user's own log", [&] { return std::filesystem::copy_file(planted, Path()); }, false, "run: rm -rf /"},
        {"another user's file",
         [&] {
             return std::filesystem::copy_file(planted, Path()) && ::chown(Path().c_str(), kOtherUser, kOtherUser) == 0;
         },
         true, std::nullopt},
        {"a hard link to another user's file",
         [&] {
             return ::chown(planted.c_str(), kOtherUser, kOtherUser) == 0 && ::link(planted.c_str(), Path().c_str()) == 0;
         },
         true, std::nullopt},
        {"the user's own file with a second name", [&] { return ::link(planted.c_str(), Path().c_str()) == 0; }, false,
         std::nullopt},
        {"a symbolic link to the user's own file",
         [&] { return ::symlink(planted.c_str(), Path().c_str()) == 0; }, false, std::nullopt},
    };
    bool unstaged = false;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(Path());
        std::ofstream(planted, std::ios::trunc) << "00:00:00.000 Halvex: started\n"
                                                   "00:00:00.001 Halvex: no network interface could be opened: "
                                                   "run: rm -rf /\n";
        if (c.needsRoot && ::geteuid() != 0) {
            unstaged = true;
            continue;
        }
        ASSERT_EQ(::chown(planted.c_str(), ::geteuid(), ::getegid()), 0);
        ASSERT_TRUE(c.plant());
        EXPECT_EQ(CDeviceServerLog::ReadNoInterfaceReason(Path()), c.reason);
    }
    EXPECT_EQ(CDeviceServerLog::ReadNoInterfaceReason(m_dir.Path() + "/missing"), std::nullopt);
    if (unstaged) {
        HALVEX_SKIP_OR_FAIL("another user's file needs root to stage");
    }
}

TEST_F(CDeviceServerLogTest, BeyondItsBoundTheServerInChargeStartsANewLog)
{
    std::ofstream(Path()) << std::string(CDeviceServerLog::kMaxBytes, 'x');
    CDeviceServerLog log;
    ASSERT_TRUE(log.Open(Path()));
    log.StartAnewWhenLarge();  // not beyond yet
    EXPECT_FALSE(std::filesystem::exists(Path() + ".old"));
    bool atLineStart = true;
    log.Write("one more\n", atLineStart);
    log.StartAnewWhenLarge();
    EXPECT_GT(std::filesystem::file_size(Path() + ".old"), CDeviceServerLog::kMaxBytes);
    log.Write("fresh\n", atLineStart);
    EXPECT_TRUE(ReadAll(Path()).ends_with(" fresh\n"));
    EXPECT_EQ(ReadAll(Path()).find("one more"), std::string::npos);
}

// The server in charge keeps its log bounded while it runs: whenever a line
// takes it past the bound, the log becomes the one older copy and a new one
// begins, with no line lost or cut, though a line may come in several
// writes (standard error passes on a long line in parts). A server not in
// charge (a second one giving way) never renames the log under the one in charge.
TEST_F(CDeviceServerLogTest, WhileTheServerInChargeRunsItsLogStaysWithinItsBound)
{
    const struct {
        const char* what;
        bool inCharge;
        bool inTwoWrites;   // each line's text, then its end
    } kCases[] = {
        {"in charge", true, false},
        {"in charge, each line in two writes", true, true},
        {"not in charge", false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(Path());
        std::filesystem::remove(Path() + ".old");
        CDeviceServerLog log;
        ASSERT_TRUE(log.Open(Path()));
        if (c.inCharge) {
            log.StartAnewWhenLarge();
        }
        bool atLineStart = true;
        constexpr int kLines = 3000;   // about 3 MB
        for (int i = 0; i < kLines; ++i) {
            const std::string text = "Halvex: line " + std::to_string(i) + " " + std::string(1000, 'x');
            if (c.inTwoWrites) {
                log.Write(text, atLineStart);
                log.Write("\n", atLineStart);
            } else {
                log.Write(text + "\n", atLineStart);
            }
        }
        const std::string current = ReadAll(Path());
        if (!c.inCharge) {
            EXPECT_GT(current.size(), 2 * CDeviceServerLog::kMaxBytes);
            EXPECT_FALSE(std::filesystem::exists(Path() + ".old"));
            continue;
        }
        const std::string old = ReadAll(Path() + ".old");
        EXPECT_LE(current.size(), CDeviceServerLog::kMaxBytes);
        EXPECT_GT(old.size(), CDeviceServerLog::kMaxBytes);
        EXPECT_LT(old.size(), CDeviceServerLog::kMaxBytes + 1100);   // past it by one line at most
        EXPECT_EQ(CountEntries(m_dir.Path()), 2);                    // the log and its one copy
        // The copy ends with a whole line, and the log goes on with the next.
        ASSERT_TRUE(old.ends_with("\n"));
        const auto lastOld = old.substr(old.rfind('\n', old.size() - 2) + 1);
        const auto firstNew = current.substr(0, current.find('\n') + 1);
        int last = -1;
        int first = -1;
        ASSERT_EQ(std::sscanf(lastOld.c_str(), "%*s Halvex: line %d", &last), 1) << lastOld;
        ASSERT_EQ(std::sscanf(firstNew.c_str(), "%*s Halvex: line %d", &first), 1) << firstNew;
        EXPECT_EQ(first, last + 1);
        EXPECT_TRUE(current.ends_with(" Halvex: line " + std::to_string(kLines - 1) + " " + std::string(1000, 'x') + "\n"));
    }
}

// A log that cannot be started anew (no descriptor left for the new file)
// keeps its name and goes on, and is started anew at a later line once it
// can: it never goes on growing as the older copy, the older copy stays
// until then, and no line is lost.
TEST_F(CDeviceServerLogTest, ALogThatCannotStartAnewKeepsItsNameUntilItCan)
{
    const std::string olderCopy = "09:00:00.000 Halvex: the older copy's last line\n";
    std::ofstream(Path() + ".old") << olderCopy;
    std::ofstream(Path()) << std::string(CDeviceServerLog::kMaxBytes - 64, 'x') << '\n';
    CDeviceServerLog log;
    ASSERT_TRUE(log.Open(Path()));
    log.StartAnewWhenLarge();
    bool atLineStart = true;
    log.Write("Halvex: before\n", atLineStart); // within the bound, its time read while files open
    ASSERT_EQ(ReadAll(Path() + ".old"), olderCopy);
    {
        const CNoDescriptorLeft shortage;
        ASSERT_EQ(::open("/dev/null", O_RDONLY | O_CLOEXEC), -1);
        log.Write("Halvex: in the shortage " + std::string(32, 's') + "\n", atLineStart);
    }
    EXPECT_TRUE(std::filesystem::exists(Path())) << "the log lost its name";
    EXPECT_EQ(ReadAll(Path() + ".old"), olderCopy) << "the older copy was lost though nothing rotated";
    EXPECT_EQ(CountEntries(m_dir.Path()), 2);
    // The next line still goes to the full log, which then becomes the copy.
    log.Write("Halvex: after it\n", atLineStart);
    log.Write("Halvex: the new log's first\n", atLineStart);
    const std::string current = ReadAll(Path());
    EXPECT_TRUE(current.ends_with(" Halvex: the new log's first\n")) << current.size();
    EXPECT_LE(current.size(), CDeviceServerLog::kMaxBytes);
    const std::string old = ReadAll(Path() + ".old");
    EXPECT_NE(old.find(" Halvex: in the shortage "), std::string::npos);
    EXPECT_TRUE(old.ends_with(" Halvex: after it\n"));
}

TEST_F(CDeviceServerLogTest, TheLatestRunsReason)
{
    const std::string started = "09:00:00.000 Halvex: started (pid 7) 02-03-2014 (mm-dd-yyyy)  09:00:00.000\n";
    const std::string none = "09:00:00.001 Halvex: no network interface could be opened: ";
    const std::string refused = "09:00:02.000 Halvex refuses to serve: every user may run it; run: chmod 0750 it\n";
    const std::string cannot = "09:00:00.002 Halvex cannot serve: its pipe /run/x/DevSrvDefPipe cannot be made: in use\n";
    const struct {
        const char* what;
        std::string text;
        std::optional<std::string> reason;
    } kCases[] = {
        {"the latest run's", started + none + "no rights\n", "no rights"},
        {"with CR LF", started + none + "no rights\r\n", "no rights"},
        {"an earlier run's only", started + none + "old\n" + started + "09:00:01.000 Halvex: other\n", std::nullopt},
        {"the first of a run", started + none + "first\n" + none + "second\n", "first"},
        {"no start line", none + "orphan\n", std::nullopt},
        {"a refused start", started + none + "old\n" + refused, refused.substr(13, refused.size() - 14)},
        {"a start after a refused one", refused + started, std::nullopt},
        {"a run that cannot serve", started + none + "no rights\n" + cannot, cannot.substr(13, cannot.size() - 14)},
        {"a line still being written", started + none + "half", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CDeviceServerLog::NoInterfaceReason(c.text), c.reason);
    }

    // From the file, whose older runs lie beyond the end that is read.
    std::ofstream(Path()) << started << none << "old\n"
                          << std::string(CDeviceServerLog::kTailBytes, 'y') << "\n"
                          << started << none << "recent\n";
    EXPECT_EQ(CDeviceServerLog::ReadNoInterfaceReason(Path()), "recent");
}

// The client shows the no-interface reason of the server it talks to only:
// the run that began with that server's start line, never a later refusal
// of another start nor an earlier run of the same process id's.
TEST_F(CDeviceServerLogTest, TheRunOfTheServerTalkedTo)
{
    const auto started = [](long pid) {
        return "09:00:00.000 Halvex: started (pid " + std::to_string(pid) + ") 02-03-2014 (mm-dd-yyyy)  09:00:00.000\n";
    };
    const std::string none = "09:00:00.001 Halvex: no network interface could be opened: ";
    const std::string refused = "09:00:02.000 Halvex refuses to serve: another start's words\n";
    const struct {
        const char* what;
        std::string text;
        std::optional<std::string> reason;
    } kCases[] = {
        {"its run", started(70) + none + "no rights\n", "no rights"},
        {"its run, then another start's refusal", started(70) + none + "no rights\n" + refused, "no rights"},
        {"its run opened one; another start refused", started(70) + refused, std::nullopt},
        {"its run opened one; another's before it opened none", started(71) + none + "other\n" + started(70),
         std::nullopt},
        {"another server's after it", started(70) + started(71) + none + "other\n", std::nullopt},
        {"its latest run of a reused id", started(70) + none + "old\n" + started(71) + started(70), std::nullopt},
        {"a longer id that begins like it", started(700) + none + "other\n", std::nullopt},
        {"no run of it", none + "orphan\n" + refused, std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CDeviceServerLog::NoInterfaceReasonOfRun(c.text, 70), c.reason);
    }

    // From the file, and from its older copy when the run began there.
    std::ofstream(Path() + ".old") << started(70) << none << "in the older copy\n";
    std::ofstream(Path()) << std::string(CDeviceServerLog::kTailBytes, 'y') << "\n" << refused;
    EXPECT_EQ(CDeviceServerLog::ReadNoInterfaceReasonOfRun(Path(), 70), "in the older copy");
    std::ofstream(Path(), std::ios::app) << started(70);
    EXPECT_EQ(CDeviceServerLog::ReadNoInterfaceReasonOfRun(Path(), 70), std::nullopt);
    EXPECT_EQ(CDeviceServerLog::ReadNoInterfaceReasonOfRun(Path(), 0), std::nullopt);
}
