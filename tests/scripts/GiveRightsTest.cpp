// scripts/give-rights, the step by which scripts/run gives the built device
// server its raw-frame rights: run as root, it leaves the file the user's, in
// root's group, mode 0700, carrying CAP_NET_RAW and CAP_NET_ADMIN, and the
// user, trying all the while to write the file or rename his own over it,
// never gets the rights on other bytes; where a user other than root (or the
// one who called it through sudo, for his own build) can change what the path
// names, it refuses, says what and by whom, and changes nothing.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "fixtures/FileBytes.h"
#include "fixtures/TempFolder.h"
#include "fixtures/TestEnv.h"
#include "fixtures/netns/FileCapabilities.h"
#include "platform/RunProgram.h"
#include "scripts/RightsHandOver.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kScript = std::string(HALVEX_SOURCE_DIR) + "/scripts/give-rights";
const std::vector<std::uint8_t> kProgram = {0x7f, 'E', 'L', 'F', 2, 1, 1};
const std::vector<std::uint8_t> kOther = {0x7f, 'E', 'L', 'F', 6, 6, 6};
constexpr uid_t kUser = netns::kOrdinaryUser;

bool MakeFolder(const std::string& path, mode_t mode, uid_t uid = 0, gid_t gid = 0)
{
    return ::mkdir(path.c_str(), 0700) == 0 && ::chown(path.c_str(), uid, gid) == 0 && ::chmod(path.c_str(), mode) == 0;
}

bool MakeFile(const std::string& path, mode_t mode, uid_t uid = 0, gid_t gid = 0)
{
    WriteBytes(path, kProgram);
    return ::chown(path.c_str(), uid, gid) == 0 && ::chmod(path.c_str(), mode) == 0;
}

bool MakeLink(const std::string& target, const std::string& link, uid_t uid = 0)
{
    return ::symlink(target.c_str(), link.c_str()) == 0 && ::lchown(link.c_str(), uid, 0) == 0;
}

// The user keeps trying to write the file and to rename his own over it
// while root runs the step: the file ends his, with the rights, on the bytes
// root gave.
TEST(GiveRightsTest, TheFileBecomesTheUsersAloneWithBothCapabilitiesOnItsOwnBytes)
{
    if (::geteuid() != 0 || netns::Setcap().empty()) {
        HALVEX_SKIP_OR_FAIL("giving a file capabilities needs root and setcap");
    }
    TempFolder folder("give-rights", netns::FolderKeepingFileCapabilities());
    ASSERT_TRUE(folder.Ok());
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    const std::string bin = folder.Path() + "/bin";
    const std::string file = bin + "/Halvex";
    const std::string own = folder.Path() + "/own";
    ASSERT_TRUE(MakeFolder(bin, 0755));
    // Root's and setuid: the step takes that away.
    ASSERT_TRUE(MakeFile(file, 06755));
    ASSERT_TRUE(MakeFolder(own, 0755, kUser, netns::kOrdinaryGroup));

    OrdinaryUserWriter writer(file, own, kOther);
    ASSERT_TRUE(writer.Start());
    const sRunResult run = RunProgram({kScript, netns::UserName(kUser), file}, 60s);   // a guard against a hang
    const int won = writer.Stop();
    EXPECT_TRUE(run.Succeeded()) << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(won, 0) << "the user put his bytes at " << file;
    ExpectGivenTo(file, kUser, kProgram);
    EXPECT_EQ(HandOverFoldersLeft(folder.Path()), std::vector<std::string>{});
}

// Run through sudo by the user who gets the rights, on his own build in his
// own folders: accepted.
TEST(GiveRightsTest, TheCallersOwnBuildIsGivenToHim)
{
    if (::geteuid() != 0 || netns::Setcap().empty()) {
        HALVEX_SKIP_OR_FAIL("giving a file capabilities needs root and setcap");
    }
    TempFolder folder("give-rights", netns::FolderKeepingFileCapabilities());
    ASSERT_TRUE(folder.Ok());
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    const std::string tree = folder.Path() + "/tree";
    const std::string file = tree + "/bin/Halvex";
    ASSERT_TRUE(MakeFolder(tree, 0755, kUser, netns::kOrdinaryGroup));
    ASSERT_TRUE(MakeFolder(tree + "/bin", 0755, kUser, netns::kOrdinaryGroup));
    ASSERT_TRUE(MakeFile(file, 0755, kUser, netns::kOrdinaryGroup));
    ASSERT_TRUE(MakeLink(tree + "/bin", tree + "/link", kUser));

    const std::string user = netns::UserName(kUser);
    const sRunResult run = RunProgram({kScript, user, tree + "/link/Halvex"}, 60s, {"SUDO_USER=" + user});
    EXPECT_TRUE(run.Succeeded()) << run.output;
    EXPECT_EQ(run.output, "");
    ExpectGivenTo(file, kUser, kProgram);
    EXPECT_EQ(HandOverFoldersLeft(folder.Path()), std::vector<std::string>{});
}

// A step of the hand-over that fails (here setcap) leaves the file as it
// was and no hand-over folder behind.
TEST(GiveRightsTest, AFailedHandOverChangesNothingAndLeavesNoFolder)
{
    if (::geteuid() != 0) {
        HALVEX_SKIP_OR_FAIL("the step runs as root");
    }
    TempFolder folder("give-rights");
    ASSERT_TRUE(folder.Ok());
    const std::string fake = folder.Path() + "/fake";
    const std::string file = folder.Path() + "/bin/Halvex";
    ASSERT_TRUE(MakeFolder(fake, 0755));
    const std::string failing = "#!/bin/sh\nexit 1\n";
    WriteBytes(fake + "/setcap", {failing.begin(), failing.end()});
    ASSERT_EQ(::chmod((fake + "/setcap").c_str(), 0755), 0);
    ASSERT_TRUE(MakeFolder(folder.Path() + "/bin", 0755));
    ASSERT_TRUE(MakeFile(file, 0755));

    const sRunResult run =
        RunProgram({kScript, netns::UserName(kUser), file}, 60s, {"PATH=" + fake + ":/usr/bin:/bin"});
    EXPECT_EQ(run.status, eRunStatus::Exited);
    EXPECT_NE(run.exitCode, 0);
    struct stat st {};
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(ReadBytes(file), kProgram);
    EXPECT_EQ(HandOverFoldersLeft(folder.Path()), std::vector<std::string>{});
}

// Each place on the path where a user other than root could change what it
// names: refused with exit code 2 and one line saying what and by whom, and
// the file that the path leads to left as it was. Each case starts from
// {t}/bin/Halvex, root's, mode 0755, in a folder of root's.
TEST(GiveRightsTest, APathAUserCanChangeIsRefused)
{
    if (::geteuid() != 0) {
        HALVEX_SKIP_OR_FAIL("the step runs as root");
    }
    const struct
    {
        const char* name;
        bool (*make)(const std::string& t);
        const char* given;     // relative to {t}
        const char* file;      // the regular file the path leads to, relative to {t}
        bool callerIsUser;     // SUDO_USER names the user
        bool forRoot;          // the rights are for root rather than the user
        const char* message;   // {t}, {user} and {group} stand for theirs
    } kCases[] = {
        {"a symbolic link at the file", [](const std::string& t) { return MakeLink("Halvex", t + "/bin/link"); },
         "bin/link", "bin/Halvex", false, false, "{t}/bin/link is not a regular file"},
        {"a user's link, in his folder, to a folder of root's",
         [](const std::string& t) {
             return MakeFolder(t + "/home", 0755, kUser) && MakeLink(t + "/bin", t + "/home/bin", kUser);
         },
         "home/bin/Halvex", "bin/Halvex", false, false, "{t}/home can be changed by {user} (its owner)"},
        {"the caller's own link, for another user",
         [](const std::string& t) {
             return MakeFolder(t + "/home", 0755, kUser) && MakeLink(t + "/bin", t + "/home/bin", kUser);
         },
         "home/bin/Halvex", "bin/Halvex", true, true, "{t}/home can be changed by {user} (its owner)"},
        {"root's link into a user's folder",
         [](const std::string& t) {
             return MakeFolder(t + "/theirs", 0755, kUser) && MakeFile(t + "/theirs/Halvex", 0755) &&
                    MakeLink(t + "/theirs", t + "/link");
         },
         "link/Halvex", "theirs/Halvex", false, false, "{t}/theirs can be changed by {user} (its owner)"},
        {"a user's folder on the path",
         [](const std::string& t) { return ::chown((t + "/bin").c_str(), kUser, 0) == 0; }, "bin/Halvex", "bin/Halvex",
         false, false, "{t}/bin can be changed by {user} (its owner)"},
        {"a folder a group may write",
         [](const std::string& t) {
             return ::chown((t + "/bin").c_str(), 0, netns::kOrdinaryGroup) == 0 &&
                    ::chmod((t + "/bin").c_str(), 0775) == 0;
         },
         "bin/Halvex", "bin/Halvex", false, false,
         "{t}/bin can be changed by the members of group {group} (group-writable)"},
        {"a folder an access ACL lets a user write (setfacl: scripts/setup installs the acl package)",
         [](const std::string& t) {
             return RunProgram({"/usr/bin/setfacl", "-m", "u:" + std::to_string(kUser) + ":rwx", t + "/bin"}, 60s)
                 .Succeeded();
         },
         "bin/Halvex", "bin/Halvex", false, false,
         "{t}/bin can be changed by the users and groups its access ACL names (group-writable with an ACL)"},
        {"a folder all users may write", [](const std::string& t) { return ::chmod((t + "/bin").c_str(), 0777) == 0; },
         "bin/Halvex", "bin/Halvex", false, false, "{t}/bin can be changed by every user (writable by all)"},
        {"a sticky folder all users may write, holding the file",
         [](const std::string& t) { return ::chmod((t + "/bin").c_str(), 01777) == 0; }, "bin/Halvex", "bin/Halvex",
         false, false, "{t}/bin can be changed by every user (writable by all, and the file's own folder)"},
        {"a user's link in a sticky folder all users may write",
         [](const std::string& t) {
             return MakeFolder(t + "/shared", 01777) && MakeLink(t + "/bin", t + "/shared/bin", kUser);
         },
         "shared/bin/Halvex", "bin/Halvex", false, false,
         "{t}/shared/bin can be changed by {user} (its owner, in a folder all users may write)"},
        {"a file a group may write",
         [](const std::string& t) {
             return ::chown((t + "/bin/Halvex").c_str(), 0, netns::kOrdinaryGroup) == 0 &&
                    ::chmod((t + "/bin/Halvex").c_str(), 0775) == 0;
         },
         "bin/Halvex", "bin/Halvex", false, false,
         "{t}/bin/Halvex can be changed by the members of group {group} (group-writable)"},
        {"a file an access ACL lets a user write",
         [](const std::string& t) {
             return RunProgram({"/usr/bin/setfacl", "-m", "u:" + std::to_string(kUser) + ":rw", t + "/bin/Halvex"}, 60s)
                 .Succeeded();
         },
         "bin/Halvex", "bin/Halvex", false, false,
         "{t}/bin/Halvex can be changed by the users and groups its access ACL names (group-writable with an ACL)"},
        {"a user's file, given by root on his own",
         [](const std::string& t) { return ::chown((t + "/bin/Halvex").c_str(), kUser, 0) == 0; }, "bin/Halvex",
         "bin/Halvex", false, false, "{t}/bin/Halvex can be changed by {user} (its owner)"},
    };
    const std::string user = netns::UserName(kUser);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempFolder folder("give-rights");
        ASSERT_TRUE(folder.Ok());
        const std::string& t = folder.Path();
        ASSERT_EQ(::chmod(t.c_str(), 0755), 0);
        ASSERT_TRUE(MakeFolder(t + "/bin", 0755));
        ASSERT_TRUE(MakeFile(t + "/bin/Halvex", 0755));
        ASSERT_TRUE(c.make(t));
        const std::string file = t + "/" + c.file;
        struct stat before {};
        ASSERT_EQ(::lstat(file.c_str(), &before), 0);

        const sRunResult run = RunProgram({kScript, c.forRoot ? "root" : user, t + "/" + c.given}, 60s,
                                          {c.callerIsUser ? "SUDO_USER=" + user : "SUDO_USER="});
        EXPECT_EQ(run.status, eRunStatus::Exited);
        EXPECT_EQ(run.exitCode, 2);
        const std::string group = netns::GroupName(netns::kOrdinaryGroup);
        const std::string message = Replaced(Replaced(Replaced(c.message, "{t}", t), "{user}", user), "{group}", group);
        EXPECT_EQ(run.output, "give-rights: " + message + "\n");

        struct stat after {};
        ASSERT_EQ(::lstat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(ReadBytes(file), kProgram);
        EXPECT_FALSE(ReadFileCapabilities(file).has_value());
        EXPECT_EQ(HandOverFoldersLeft(t), std::vector<std::string>{});
    }
}

} // namespace
