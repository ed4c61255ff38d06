// scripts/give-rights, the step by which scripts/run gives the built device
// server its raw-frame rights: run as root, it leaves the file root's, in the
// user's private group (or the group named), mode 0750, carrying CAP_NET_RAW
// alone, and the user, trying all the while to write the file, store into
// it through a shared mapping or rename his own over it, never gets the
// rights on other bytes; where a user other than root (or the one
// who called it through sudo, for his own build) can change what the path
// names, or no group holds just the users meant, it refuses, says why, and
// changes nothing.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "fixtures/FileBytes.h"
#include "fixtures/OverlaidEtc.h"
#include "fixtures/StandInGetent.h"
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
constexpr uid_t kUser = kRightsUser;
// A machine joined to a directory, as sssd's set-up leaves nsswitch.conf.
const char* const kBesideSss = "passwd: files sss\ngroup: files sss\n";

bool MakeFolder(const std::string& path, mode_t mode, uid_t uid = 0, gid_t gid = 0)
{
    return ::mkdir(path.c_str(), 0700) == 0 && ::chown(path.c_str(), uid, gid) == 0 && ::chmod(path.c_str(), mode) == 0;
}

bool MakeFile(const std::string& path, mode_t mode, uid_t uid = 0, gid_t gid = 0)
{
    WriteBytes(path, kProgram);
    return ::chown(path.c_str(), uid, gid) == 0 && ::chmod(path.c_str(), mode) == 0;
}

// {t}/bin/Halvex, root's, mode 0755, in root's folders open to all to read.
bool MakeRootsBin(const std::string& t)
{
    return ::chmod(t.c_str(), 0755) == 0 && MakeFolder(t + "/bin", 0755) && MakeFile(t + "/bin/Halvex", 0755);
}

bool MakeLink(const std::string& target, const std::string& link, uid_t uid = 0)
{
    return ::symlink(target.c_str(), link.c_str()) == 0 && ::lchown(link.c_str(), uid, 0) == 0;
}

// Whom SUDO_USER names, as give-rights is called: no one (root's own
// shell), the user who gets the rights, or another user.
enum class eCaller { None, User, Another };

// The line it ends with once it acted.
std::string Acted(const std::string& file, gid_t gid, const std::string& name = {})
{
    return "give-rights: " + file + " is root's, in group " + (name.empty() ? netns::GroupName(gid) : name) +
           " (gid " + std::to_string(gid) + "), mode 0750, with the capability cap_net_raw+ep\n";
}

// Why the file is never left the user's: he may store other bytes into a
// file of his through a shared mapping, and it keeps its capabilities.
TEST(GiveRightsTest, AUsersOwnCapableFileKeepsItsRightsThroughASharedMappingStore)
{
    NEED_ROOT_SETCAP_AND_USERS();
    TempFolder folder("give-rights", netns::FolderKeepingFileCapabilities());
    ASSERT_TRUE(folder.Ok());
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    const std::string file = folder.Path() + "/Halvex";
    ASSERT_TRUE(MakeFile(file, 0700, kUser, kRightsGroup));
    std::string whyNot;
    ASSERT_TRUE(netns::SetRawFrameRights(file, true, whyNot)) << whyNot;

    EXPECT_EQ(InChildAs(kUser, 022, [&] {
                  const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
                  return fd >= 0 && StoreThroughSharedMapping(fd, kOther) ? 0 : 1;
              }),
              0);
    EXPECT_EQ(ReadBytes(file), kOther);
    EXPECT_TRUE(CarriesRawFrameRights(file));
}

// The user keeps trying to write the file, to store into it and to rename
// his own over it while root runs the step: the file ends root's, in his
// private group, with the rights, on the bytes root gave.
TEST(GiveRightsTest, TheFileBecomesRootsForTheUsersPrivateGroupWithTheRawFrameRightOnItsOwnBytes)
{
    NEED_ROOT_SETCAP_AND_USERS();
    TempFolder folder("give-rights", netns::FolderKeepingFileCapabilities());
    ASSERT_TRUE(folder.Ok());
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    const std::string bin = folder.Path() + "/bin";
    const std::string file = bin + "/Halvex";
    const std::string own = folder.Path() + "/own";
    ASSERT_TRUE(MakeFolder(bin, 0755));
    // Root's and setuid: the step takes that away.
    ASSERT_TRUE(MakeFile(file, 06755));
    ASSERT_TRUE(MakeFolder(own, 0755, kUser, kRightsGroup));

    OrdinaryUserWriter writer(file, own, kOther);
    ASSERT_TRUE(writer.Start());
    const sRunResult run = RunProgram({kScript, netns::UserName(kUser), file}, 60s);   // a guard against a hang
    const int won = writer.Stop();
    EXPECT_TRUE(run.Succeeded()) << run.output;
    EXPECT_EQ(run.output, Acted(file, kRightsGroup));
    EXPECT_EQ(won, 0) << "the user put his bytes at " << file;
    ExpectGivenTo(file, kRightsGroup, kProgram);
    EXPECT_EQ(HandOverFoldersLeft(folder.Path()), std::vector<std::string>{});
}

// Run through sudo by the user who gets the rights, on his own build in his
// own folders, as a umask of 022 or of 002 leaves them (writable by his
// private group, which is he): accepted, and the file is root's all the
// same. His folder stays his: a rebuild may replace the file (dropping the
// rights).
TEST(GiveRightsTest, TheCallersOwnBuildBecomesRootsForHisPrivateGroup)
{
    NEED_ROOT_SETCAP_AND_USERS();
    for (const mode_t mode : {0755, 0775}) {
        SCOPED_TRACE(mode == 0755 ? "umask 022" : "umask 002");
        TempFolder folder("give-rights", netns::FolderKeepingFileCapabilities());
        ASSERT_TRUE(folder.Ok());
        ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
        const std::string tree = folder.Path() + "/tree";
        const std::string file = tree + "/bin/Halvex";
        ASSERT_TRUE(MakeFolder(tree, mode, kUser, kRightsGroup));
        ASSERT_TRUE(MakeFolder(tree + "/bin", mode, kUser, kRightsGroup));
        ASSERT_TRUE(MakeFile(file, mode, kUser, kRightsGroup));
        ASSERT_TRUE(MakeLink(tree + "/bin", tree + "/link", kUser));

        const std::string user = netns::UserName(kUser);
        const sRunResult run = RunProgram({kScript, user, tree + "/link/Halvex"}, 60s, {"SUDO_USER=" + user});
        EXPECT_TRUE(run.Succeeded()) << run.output;
        EXPECT_EQ(run.output, Acted(file, kRightsGroup));
        ExpectGivenTo(file, kRightsGroup, kProgram);
        EXPECT_EQ(HandOverFoldersLeft(folder.Path()), std::vector<std::string>{});
        struct stat st {};
        ASSERT_EQ(::stat((tree + "/bin").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kUser);
    }
}

// The caller, in his own folder, renames the hand-over folder away as soon
// as root has put the copy in it, and puts one of his own in its place with
// a file of his (a stand-in install does both, as him, right after the
// real one): setcap never reaches his file, and the file at the path ends
// root's copy.
TEST(GiveRightsTest, TheCallerReplacingTheHandOverFolderNeverGetsAFileOfHisGivenTheRights)
{
    NEED_ROOT_SETCAP_AND_USERS();
    TempFolder folder("give-rights", netns::FolderKeepingFileCapabilities());
    ASSERT_TRUE(folder.Ok());
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    const std::string tree = folder.Path() + "/tree";
    const std::string fake = folder.Path() + "/fake";
    const std::string file = tree + "/bin/Halvex";
    ASSERT_TRUE(MakeFolder(tree, 0755, kUser, kRightsGroup));
    ASSERT_TRUE(MakeFolder(tree + "/bin", 0755, kUser, kRightsGroup));
    ASSERT_TRUE(MakeFile(file, 0755, kUser, kRightsGroup));
    ASSERT_TRUE(MakeFolder(tree + "/own", 0755, kUser, kRightsGroup));
    WriteBytes(tree + "/own/Halvex", kOther);
    ASSERT_EQ(::chown((tree + "/own/Halvex").c_str(), kUser, kRightsGroup), 0);
    ASSERT_TRUE(MakeFolder(fake, 0755));
    const std::string install = "#!/bin/bash\n/usr/bin/install \"$@\" || exit\n"
                                "for f in \"$SWAP_IN\"/.Halvex.*; do\n"
                                "  /usr/bin/setpriv --reuid=" + std::to_string(kUser) + " --regid=" +
                                std::to_string(kRightsGroup) + " --init-groups -- /bin/sh -c "
                                "'mv \"$1\" \"$1.moved\" && mkdir \"$1\" && cp \"$2\" \"$1/Halvex\"' sh \"$f\" "
                                "\"$SWAP_OWN\" || exit\n"
                                "done\n";
    WriteBytes(fake + "/install", {install.begin(), install.end()});
    ASSERT_EQ(::chmod((fake + "/install").c_str(), 0755), 0);

    const std::string user = netns::UserName(kUser);
    const sRunResult run = RunProgram({kScript, user, file}, 60s,
                                      {"SUDO_USER=" + user, "PATH=" + fake + ":/usr/bin:/bin",
                                       "SWAP_IN=" + tree + "/bin", "SWAP_OWN=" + tree + "/own/Halvex"});
    EXPECT_TRUE(run.Succeeded()) << run.output;
    ExpectGivenTo(file, kRightsGroup, kProgram);
    for (const auto& entry : fs::recursive_directory_iterator(tree)) {
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == kUser) {
            EXPECT_FALSE(ReadFileCapabilities(entry.path().string()).has_value()) << entry.path();
        }
    }
}

// The path forms a user gives, each from its own folder: the file the kernel
// would open gets the rights, and a file of the same name elsewhere on the
// way stays as it was. Each case holds {t}/bin/Halvex and a decoy
// {t}/a/bin/Halvex, both root's, mode 0755.
TEST(GiveRightsTest, ThePathIsFollowedAsTheKernelDoes)
{
    NEED_ROOT_SETCAP_AND_USERS();
    const struct
    {
        const char* name;
        const char* from;   // the folder it runs in, relative to {t}
        const char* given;
        const char* file;   // the file that gets the rights, relative to {t}
    } kCases[] = {
        {"a bare file name, in the file's own folder", "bin", "Halvex", "bin/Halvex"},
        {"'..' as the folder above, not as '.'", "", "a/../bin/Halvex", "bin/Halvex"},
        {"'..' after a link, from the folder the link leads to", "a", "up/../bin/Halvex", "bin/Halvex"},
        {"'..' as the folder above, from a folder", "a", "../bin/Halvex", "bin/Halvex"},
        {"'.' as the folder itself", "a", "./bin/Halvex", "a/bin/Halvex"},
    };
    const std::string user = netns::UserName(kUser);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempFolder folder("give-rights", netns::FolderKeepingFileCapabilities());
        ASSERT_TRUE(folder.Ok());
        const std::string& t = folder.Path();
        ASSERT_TRUE(MakeRootsBin(t));
        ASSERT_TRUE(MakeFolder(t + "/a", 0755));
        ASSERT_TRUE(MakeFolder(t + "/a/bin", 0755));
        ASSERT_TRUE(MakeFile(t + "/a/bin/Halvex", 0755));
        // {t}/a/up leads to {t}/bin: its '..' is {t}, not {t}/a, where the link is.
        ASSERT_TRUE(MakeLink("../bin", t + "/a/up"));

        const std::string script = "cd \"$1\" && exec \"$2\" \"$3\" \"$4\"";
        const sRunResult run =
            RunProgram({"/bin/sh", "-c", script, "sh", t + "/" + c.from, kScript, user, c.given}, 60s);
        EXPECT_TRUE(run.Succeeded()) << run.output;
        EXPECT_EQ(run.output, Acted(t + "/" + c.file, kRightsGroup));
        ExpectGivenTo(t + "/" + c.file, kRightsGroup, kProgram);
        const std::string decoy = std::string(c.file) == "bin/Halvex" ? "/a/bin/Halvex" : "/bin/Halvex";
        struct stat st {};
        ASSERT_EQ(::lstat((t + decoy).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0755u) << decoy;
        EXPECT_FALSE(ReadFileCapabilities(t + decoy).has_value()) << decoy;
        EXPECT_EQ(HandOverFoldersLeft(t), std::vector<std::string>{});
    }
}

// Over account databases of the test's own (a stand-in getent, beside a
// directory whose users ad1 and ad2 share their primary group domainusers,
// found by look-up alone): alice's primary group is bob's too, so her
// private group is the first group that lists her alone, where every name of
// its gid counts; a directory's user, or databases that cannot be read
// whole, show no group of his, nor does a directory service named in
// nsswitch.conf (an /etc overlay's) to anyone. A group of the name the steps
// make for him holds him alone, so that the last step alone is given, only
// where the listings show it listing him: not where it lists nobody, or
// where the directory alone holds it. The group form gives the file to the
// gid a name names, whichever name that is, taking a name before a number
// as chgrp does; beside a directory service, which may hold a name no
// listing shows, an all-digit name no entry listed has is taken only as +N,
// for users too.
TEST(GiveRightsTest, ThePrivateGroupIsJudgedOverEveryNameOfItsGid)
{
    NEED_ROOT_SETCAP_AND_USERS();
    // 4243 is bob's uid and the name of another user (uid 4250), as useradd allows.
    const std::string passwd = "root:x:0:0::/root:/bin/sh\nalice:x:4242:4300::/:/bin/sh\nbob:x:4243:4300::/:/bin/sh\n"
                               "4243:x:4250:4250::/:/bin/sh\n";
    // The steps that finish the job, one line to paste: called directly, a
    // system group named after him, then its own group form for the file.
    const std::string madeFor = "make a system group that holds him alone and give it the file, with this line "
                                "(groupadd -r takes its gid from the system range, which a directory service rarely "
                                "gives out";
    const std::string unshown = "alone: " + madeFor + "):\ngroupadd -r halvex-{user} && gpasswd -a {user} "
                                "halvex-{user} && {script} --group halvex-{user} {file}\n";
    // The directory's user ad1, through sudo, naming his own primary group.
    const std::string callersOwn = "domainusers is the primary group of ad1, who called this, and a directory "
                                   "service this machine uses may give its gid to other users unseen, so it may hold "
                                   "others than him: for ad1, ";
    const std::string sudoSteps = "sudo groupadd -r halvex-ad1 && sudo gpasswd -a ad1 halvex-ad1 && sudo {script} "
                                  "--group halvex-ad1 {file}\n";
    const struct {
        const char* what;
        std::vector<std::string> who;   // the arguments before the file
        const char* groups;             // the group database besides root's and staff (4300)
        int gid;                        // the file's group; -1: refused
        std::string refusal;            // {user}, {file}: as given; {script}: as called
        eListing passwdListing = eListing::Whole;
        eListing groupListing = eListing::Whole;
        const char* nsswitch = nullptr;        // in an /etc overlay; none: this machine's
        std::vector<std::string> after = {};   // the arguments after the file
        const char* caller = "";               // SUDO_USER
        const char* directoryGroups = "";      // found by look-up alone, besides domainusers
    } kCases[] = {
        {"a group that lists her and another", {"alice"}, "lab:x:4301:alice,bob\n", -1,
         "alice has no group of his own"},
        {"her primary group shared, a listed group of her own", {"alice"},
         "lab:x:4301:alice,bob\nalice-own:x:4302:alice\n", 4302, ""},
        {"her own group, another name of its gid listing another", {"alice"},
         "alice-own:x:4302:alice\nalias:x:4302:bob\n", -1, "alice has no group of his own"},
        {"a user named by digits, another user's uid", {"4243"}, "n4250:x:4250:\n", 4250, ""},
        {"a directory's user, his shared primary group not listed", {"ad1"}, "", -1,
         "ad1 is not among the users the account databases list whole (a directory service's user, found by "
         "look-up alone), so no group can be shown to hold him " + unshown},
        {"her own group, the group database not listed", {"alice"}, "alice-own:x:4302:alice\n", -1,
         "the account databases could not be read whole (getent passwd, getent group, /etc/gshadow), so no group "
         "can be shown to hold {user} " + unshown,
         eListing::Whole, eListing::Fails},
        {"her own group, the user database listed, then failing", {"alice"}, "alice-own:x:4302:alice\n", -1,
         "the account databases could not be read whole (getent passwd, getent group, /etc/gshadow), so no group "
         "can be shown to hold {user} " + unshown,
         eListing::PrintsThenFails},
        {"a directory's user, through sudo: the steps name sudo", {"ad1"}, "", -1,
         "ad1 is not among the users the account databases list whole (a directory service's user, found by "
         "look-up alone), so no group can be shown to hold him alone: " + madeFor + "):\nsudo groupadd -r "
         "halvex-ad1 && sudo gpasswd -a ad1 halvex-ad1 && sudo {script} --group halvex-ad1 {file}\n",
         eListing::Whole, eListing::Whole, nullptr, {}, "ad1"},
        {"a directory's user, called by scripts/run: its command, quoted for a shell, ends the steps", {"ad1"},
         "", -1,
         "ad1 is not among the users the account databases list whole (a directory service's user, found by "
         "look-up alone), so no group can be shown to hold him alone: " + madeFor + "):\ngroupadd -r halvex-ad1 && "
         "gpasswd -a ad1 halvex-ad1 && sudo '/home/a b/scripts/run' --group halvex-ad1 -x GROUP 'it'\\''s'\n",
         eListing::Whole, eListing::Whole, nullptr,
         {"--finish-with", "sudo", "/home/a b/scripts/run", "--group", "GROUP", "-x", "GROUP", "it's"}},
        {"a directory's user, a group of his name there already, another's", {"ad1"},
         "halvex-ad1:x:4310:bob\n", -1,
         "ad1 is not among the users the account databases list whole (a directory service's user, found by "
         "look-up alone), so no group can be shown to hold him alone: " + madeFor + "; a group named halvex-ad1 is "
         "there already and does not hold him alone, so groupadd refuses it and the line stops there, adding him to "
         "no group: an administrator can make him one of another name):\ngroupadd -r halvex-ad1 && gpasswd -a ad1 "
         "halvex-ad1 && {script} --group halvex-ad1 {file}\n"},
        {"a group of the name made for her there already, listing nobody", {"alice"}, "halvex-alice:x:4310:\n", -1,
         "alice has no group of his own (one that holds him alone: it lists no other member, is no other user's "
         "primary group, and gshadow lets no one else in), and only such a group keeps the rights to him: " + madeFor +
             "; a group named halvex-alice is there already and does not hold him alone, so groupadd refuses it and "
             "the line stops there, adding him to no group: an administrator can make him one of another name):\n"
             "groupadd -r halvex-alice && gpasswd -a alice halvex-alice && {script} --group halvex-alice {file}\n"},
        {"a directory's user, a group of his name the directory alone holds", {"ad1"}, "", -1,
         "ad1 is not among the users the account databases list whole (a directory service's user, found by "
         "look-up alone), so no group can be shown to hold him alone: " + madeFor + "; a group named halvex-ad1 is "
         "there already and does not hold him alone, so groupadd refuses it and the line stops there, adding him to "
         "no group: an administrator can make him one of another name):\ngroupadd -r halvex-ad1 && gpasswd -a ad1 "
         "halvex-ad1 && {script} --group halvex-ad1 {file}\n",
         eListing::Whole, eListing::Whole, nullptr, {}, "", "halvex-ad1:x:70010:ad1\n"},
        {"a directory's user, the group made for him there already", {"ad1"}, "halvex-ad1:x:4310:ad1\n", -1,
         "ad1 is not among the users the account databases list whole (a directory service's user, found by "
         "look-up alone), so no group can be shown to hold him alone: the group halvex-ad1 made for him is there "
         "already, listing him alone: give it the file with this line:\n{script} --group halvex-ad1 {file}\n"},
        {"the run command without its words", {"ad1"}, "", -1, "usage: scripts/give-rights", eListing::Whole,
         eListing::Whole, nullptr, {"--finish-with"}},
        {"the group form, by a second name of a gid", {"--group", "alias"},
         "alice-own:x:4302:alice\nalias:x:4302:bob\n", 4302, ""},
        {"the group form, by a second name of root's gid", {"--group", "wheel0"}, "wheel0:x:0:alice\n", -1,
         "root's group (wheel0) is not a group of users who may use"},
        {"the group form, by root's gid as +N", {"--group", "+0"}, "", -1,
         "root's group (root) is not a group of users who may use"},
        {"the group form, an all-digit name beside that gid", {"--group", "62424"},
         "num:x:62424:bob\n62424:x:4303:alice\n", 4303, ""},
        {"the group form, a gid as +N beside that name", {"--group", "+62424"},
         "num:x:62424:bob\n62424:x:4303:alice\n", 62424, ""},
        {"the group form, a number no group is named", {"--group", "62424"}, "num:x:62424:bob\n", 62424, ""},
        {"the group form, an all-digit name, the group database not listed", {"--group", "62424"},
         "num:x:62424:bob\n62424:x:4303:alice\n", -1,
         "the group database could not be read whole, so whether a group is named 62424 cannot be shown: name "
         "the group, or give its number as +62424\n",
         eListing::Whole, eListing::Fails},
        {"a user as +N, his uid", {"+4242"}, "alice-own:x:4302:alice\n", 4302, ""},
        {"her own group, a directory service named", {"alice"}, "alice-own:x:4302:alice\n", -1,
         "this machine uses a directory service for its users or groups (nsswitch.conf names a source besides the "
         "local files), which may give any group's gid to its own users unseen, so no group can be shown to hold "
         "{user} " + unshown,
         eListing::Whole, eListing::Whole, kBesideSss},
        {"the group form, an all-digit name no group listed has, a directory service named", {"--group", "62424"},
         "num:x:62424:bob\n", -1,
         "no group listed is named 62424, and a directory service this machine uses may hold one that is: for gid "
         "62424, give it as +62424\n",
         eListing::Whole, eListing::Whole, kBesideSss},
        {"the group form, that gid as +N, a directory service named", {"--group", "+62424"}, "num:x:62424:bob\n",
         62424, "", eListing::Whole, eListing::Whole, kBesideSss},
        {"the group form, an all-digit name a group listed has, a directory service named", {"--group", "62424"},
         "num:x:62424:bob\n62424:x:4303:alice\n", 4303, "", eListing::Whole, eListing::Whole, kBesideSss},
        {"the group form, a user's primary group, a directory service named, no user calling", {"--group", "staff"},
         "", -1,
         "staff is the primary group of alice, and a directory service this machine uses may give its gid to other "
         "users unseen, so it may hold others than the users meant: make a system group that holds just the users "
         "meant (groupadd -r NAME, which takes its gid from the system range that a directory service rarely gives "
         "out, then gpasswd -a USER NAME for each of them) and name that one (no user called this through sudo, so "
         "none is named and no line is given to paste)\n",
         eListing::Whole, eListing::Whole, kBesideSss},
        {"a user form's all-digit name no user listed has, a directory service named", {"4242"}, "", -1,
         "no user listed is named 4242, and a directory service this machine uses may hold one that is: for uid "
         "4242, give it as +4242\n",
         eListing::Whole, eListing::Whole, kBesideSss},
        {"the group form, the caller's own primary group by name, a directory service named",
         {"--group", "domainusers"}, "", -1, callersOwn + madeFor + "):\n" + sudoSteps, eListing::Whole,
         eListing::Whole, kBesideSss, {}, "ad1"},
        {"the group form, the caller's own primary group as +N, a directory service named", {"--group", "+70000"}, "",
         -1, callersOwn + madeFor + "):\n" + sudoSteps, eListing::Whole, eListing::Whole, kBesideSss, {}, "ad1"},
        {"the group form, the caller's own primary group, the group made for him there already",
         {"--group", "domainusers"}, "halvex-ad1:x:4310:ad1\n", -1,
         callersOwn + "the group halvex-ad1 made for him is there already, listing him alone: give it the file with "
                      "this line:\nsudo {script} --group halvex-ad1 {file}\n",
         eListing::Whole, eListing::Whole, kBesideSss, {}, "ad1"},
        {"the group form, the group made for him, a directory service named, called by him",
         {"--group", "halvex-ad1"}, "halvex-ad1:x:4310:ad1\n", 4310, "", eListing::Whole, eListing::Whole, kBesideSss,
         {}, "ad1"},
        {"the group form, another user's primary group, a directory service named, called by ad1",
         {"--group", "staff"}, "", -1,
         "staff is the primary group of alice, and a directory service this machine uses may give its gid to other "
         "users unseen, so it may hold others than the users meant: for ad1, who called this, " + madeFor + "):\n" +
             sudoSteps,
         eListing::Whole, eListing::Whole, kBesideSss, {}, "ad1"},
        {"the group form, a caller no look-up finds, a directory service named", {"--group", "domainusers"}, "", -1,
         "no look-up finds ad9, who called this, so whether domainusers is his primary group cannot be shown: try "
         "again\n",
         eListing::Whole, eListing::Whole, kBesideSss, {}, "ad9"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        TempFolder folder("give-rights", netns::FolderKeepingFileCapabilities());
        ASSERT_TRUE(folder.Ok());
        const std::string& t = folder.Path();
        ASSERT_TRUE(MakeRootsBin(t));
        ASSERT_TRUE(MakeFolder(t + "/fake", 0755));
        const StandInGetent getent(t + "/fake",
                                   {passwd, std::string("root:x:0:\nstaff:x:4300:\n") + c.groups,
                                    "ad1:x:70001:70000::/:/bin/sh\nad2:x:70002:70000::/:/bin/sh\n",
                                    std::string("domainusers:x:70000:\n") + c.directoryGroups, c.passwdListing,
                                    c.groupListing});
        ASSERT_TRUE(getent.Ok());

        std::vector<std::string> argv{kScript};
        argv.insert(argv.end(), c.who.begin(), c.who.end());
        argv.push_back(t + "/bin/Halvex");
        const std::string file = argv.back();
        argv.insert(argv.end(), c.after.begin(), c.after.end());
        TempFolder overlay("give-rights-etc");
        OverlaidEtc etc(overlay.Path());
        if (c.nsswitch != nullptr) {
            ASSERT_TRUE(overlay.Ok() && etc.Ok() && etc.Write("nsswitch.conf", c.nsswitch));
            argv = etc.Wrap(argv);
        }
        const sRunResult run =
            RunProgram(argv, 60s, {"SUDO_USER=" + std::string(c.caller), "PATH=" + getent.Path()});
        ASSERT_NE(run.exitCode, 125) << "the /etc overlay could not be mounted: " << run.output;
        if (c.gid < 0) {
            EXPECT_EQ(run.exitCode, 2);
            const std::string refusal =
                Replaced(Replaced(Replaced(c.refusal, "{user}", c.who.front()), "{file}", file), "{script}", kScript);
            const std::string said = refusal.starts_with("usage:") ? refusal : "give-rights: " + refusal;
            // Words given whole (ending in a line end) are all it says.
            if (said.ends_with('\n')) {
                EXPECT_EQ(run.output, said);
            } else {
                EXPECT_EQ(run.output.rfind(said, 0), 0u) << run.output;
            }
            struct stat st {};
            ASSERT_EQ(::lstat((t + "/bin/Halvex").c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, 0u);
            EXPECT_EQ(st.st_gid, 0u);
            EXPECT_EQ(st.st_mode & 07777, 0755u);
            EXPECT_FALSE(ReadFileCapabilities(t + "/bin/Halvex").has_value());
            EXPECT_EQ(HandOverFoldersLeft(t), std::vector<std::string>{});
            continue;
        }
        EXPECT_TRUE(run.Succeeded()) << run.output;
        ExpectGivenTo(t + "/bin/Halvex", gid_t(c.gid), kProgram);
    }
}

// On a machine whose nsswitch.conf names a directory service after the
// local files (here an /etc overlay's; the C library skips the missing
// module), no group is anyone's own, daemon's among them: give-rights
// refuses him with the group form's words and changes nothing, and the
// judges, the scripts' and the device server's, refuse his build as a
// umask of 002 leaves it, saying why. Over the local files alone, the same
// build passes both.
TEST(GiveRightsTest, BesideADirectoryServiceNoGroupIsAnyonesOwn)
{
    NEED_ROOT_SETCAP_AND_USERS();
    TempFolder folder("give-rights");
    ASSERT_TRUE(folder.Ok());
    const std::string& t = folder.Path();
    ASSERT_TRUE(MakeRootsBin(t));
    ASSERT_TRUE(MakeFolder(t + "/own", 0775, kUser, kRightsGroup));
    ASSERT_TRUE(MakeFile(t + "/own/Halvex", 0775, kUser, kRightsGroup));
    TempFolder overlay("give-rights-etc");
    ASSERT_TRUE(overlay.Ok());
    OverlaidEtc etc(overlay.Path());
    ASSERT_TRUE(etc.Ok());
    ASSERT_TRUE(etc.Write("nsswitch.conf", "passwd: files sss\ngroup: files sss\nshadow: files sss\n"));
    const std::string user = netns::UserName(kUser);
    const std::string uid = std::to_string(kUser);

    const sRunResult refused = RunProgram(etc.Wrap({kScript, user, t + "/bin/Halvex"}), 60s, {"SUDO_USER="});
    ASSERT_NE(refused.exitCode, 125) << "the /etc overlay could not be mounted: " << refused.output;
    EXPECT_EQ(refused.exitCode, 2);
    const std::string why = "give-rights: this machine uses a directory service for its users or groups (nsswitch.conf "
                            "names a source besides the local files), which may give any group's gid to its own users "
                            "unseen, so no group can be shown to hold " + user + " alone: ";
    EXPECT_EQ(refused.output.rfind(why, 0), 0u) << refused.output;
    EXPECT_NE(refused.output.find("\ngroupadd -r halvex-" + user + " && gpasswd -a " + user + " halvex-" + user +
                                  " && " + kScript + " --group halvex-" + user + " " + t + "/bin/Halvex\n"),
              std::string::npos)
        << refused.output;
    struct stat st {};
    ASSERT_EQ(::lstat((t + "/bin/Halvex").c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_FALSE(ReadFileCapabilities(t + "/bin/Halvex").has_value());
    EXPECT_EQ(HandOverFoldersLeft(t), std::vector<std::string>{});

    // The scripts' judge, as the demo runs it for him: his group, which
    // may write his folder, is not he.
    const std::string judge = ". \"$1\"\n"
                              "refuse() { echo \"$1\"; exit 2; }\n"
                              "allowed=$2 allowed_groups=()\n"
                              "if own=$(private_groups \"$3\" \"$2\"); then allowed_groups=($own)\n"
                              "else echo \"code $?\"; fi\n"
                              "judge_path \"$4\" follow\n";
    const std::vector<std::string> judged = {
        "/bin/bash", "-c", judge, "bash", std::string(HALVEX_SOURCE_DIR) + "/scripts/path-judge", uid, user,
        t + "/own/Halvex"};
    const std::string groupWords = " can be changed by the members of group " + netns::GroupName(kRightsGroup) +
                                   " (group-writable; a directory service this machine uses may give its gid to "
                                   "other users: close the whole tree, not each folder named)\n";
    const sRunResult shell = RunProgram(etc.Wrap(judged), 60s);
    EXPECT_EQ(shell.exitCode, 2);
    EXPECT_EQ(shell.output, "code 3\n" + t + "/own" + groupWords);
    const sRunResult shellAtHome = RunProgram(judged, 60s);
    EXPECT_EQ(shellAtHome.exitCode, 0) << shellAtHome.output;
    EXPECT_EQ(shellAtHome.output, "");

    // The device server's rule and its clients' judge (which looks at the
    // file first), in a process of their own over the same /etc.
    const sRunResult server = RunProgram(etc.Wrap({PRIVATE_GROUP_PROBE, uid, t + "/own/Halvex"}), 60s);
    EXPECT_EQ(server.exitCode, 0) << server.output;
    EXPECT_EQ(server.output, "-\n" + t + "/own/Halvex can be changed by the members of its group, " +
                                 netns::GroupName(kRightsGroup) +
                                 " (a directory service this machine uses may give its gid to other users: close "
                                 "the whole tree, not each folder named)\n");
    const sRunResult serverAtHome = RunProgram({PRIVATE_GROUP_PROBE, uid, t + "/own/Halvex"}, 60s);
    EXPECT_EQ(serverAtHome.output, netns::GroupName(kRightsGroup) + "\n-\n");
}

// gshadow can let others into a group that holds him alone by the
// listings: an administrator (who may add himself), a password (newgrp,
// sg), a member listed there alone. give-rights, as root, reads it (here an
// /etc overlay's, changed as gpasswd or an editor would) and takes such a
// group as no one's own; gshadow that cannot be read shows nothing.
TEST(GiveRightsTest, AGroupGshadowLetsOthersIntoIsNoOnesOwn)
{
    NEED_ROOT_SETCAP_AND_USERS();
    const std::string user = netns::UserName(kUser);
    const std::string group = netns::GroupName(kRightsGroup);
    const std::string none = "give-rights: " + user + " has no group of his own";
    const std::string unread = "give-rights: the account databases could not be read whole (getent passwd, getent "
                               "group, /etc/gshadow)";
    const struct {
        const char* what;
        std::string change;   // a shell command run in the overlay first
        std::string output;   // what it says first; empty: it acted
    } kCases[] = {
        {"another user his group's administrator", "gpasswd -A nobody " + group, none},
        {"a group password", "sed -i 's/^" + group + ":[^:]*:/" + group + ":$6$salt$hash:/' /etc/gshadow", none},
        {"a member gshadow alone lists", "sed -i 's/^\\(" + group + ":[^:]*:[^:]*:\\).*/\\1nobody/' /etc/gshadow",
         none},
        {"he alone its administrator and member, its password locked",
         "sed -i 's/^" + group + ":.*/" + group + ":!:" + user + ":" + user + "/' /etc/gshadow", ""},
        {"gshadow a folder", "rm /etc/gshadow && mkdir /etc/gshadow", unread},
        {"no gshadow", "rm /etc/gshadow", unread},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        TempFolder folder("give-rights", netns::FolderKeepingFileCapabilities());
        ASSERT_TRUE(folder.Ok());
        const std::string& t = folder.Path();
        ASSERT_TRUE(MakeRootsBin(t));
        TempFolder overlay("give-rights-etc");
        ASSERT_TRUE(overlay.Ok());
        OverlaidEtc etc(overlay.Path());
        ASSERT_TRUE(etc.Ok());

        const sRunResult run = RunProgram(
            etc.Wrap({"/bin/sh", "-c", "{ " + c.change + "; } >/dev/null 2>&1 || exit 99; exec \"$@\"", "sh", kScript,
                      user, t + "/bin/Halvex"}),
            60s, {"SUDO_USER="});
        ASSERT_NE(run.exitCode, 125) << "the /etc overlay could not be mounted: " << run.output;
        ASSERT_NE(run.exitCode, 99) << "the change could not be made: " << c.change;
        if (c.output.empty()) {
            EXPECT_TRUE(run.Succeeded()) << run.output;
            EXPECT_EQ(run.output, Acted(t + "/bin/Halvex", kRightsGroup));
            ExpectGivenTo(t + "/bin/Halvex", kRightsGroup, kProgram);
            continue;
        }
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.output.rfind(c.output, 0), 0u) << run.output;
        EXPECT_FALSE(ReadFileCapabilities(t + "/bin/Halvex").has_value());
        EXPECT_EQ(HandOverFoldersLeft(t), std::vector<std::string>{});
    }
}

// A user database over 64 KiB, which bash would put in a temp file were it
// read as a here-string, and a temp folder with no room (a tmpfs of one
// full page, in a mount namespace of its own): the judge still reads both
// databases whole, so alice, whose primary group is bob's too, has none.
TEST(GiveRightsTest, AFullTempFolderNeverYieldsAGroup)
{
    NEED_ROOT_SETCAP_AND_USERS();
    TempFolder folder("give-rights", netns::FolderKeepingFileCapabilities());
    ASSERT_TRUE(folder.Ok());
    const std::string& t = folder.Path();
    ASSERT_TRUE(MakeRootsBin(t));
    ASSERT_TRUE(MakeFolder(t + "/fake", 0755));
    ASSERT_TRUE(MakeFolder(t + "/full", 0700));
    std::string passwd = "root:x:0:0::/root:/bin/sh\nalice:x:4242:4300::/:/bin/sh\nbob:x:4243:4300::/:/bin/sh\n";
    for (int i = 0; passwd.size() <= 80 * 1024; ++i) {
        const std::string id = std::to_string(10000 + i);
        passwd += "user" + id + ":x:" + id + ":" + id + "::/home/user" + id + ":/bin/sh\n";
    }
    const StandInGetent getent(t + "/fake", {passwd, "root:x:0:\nstaff:x:4300:\n"});
    ASSERT_TRUE(getent.Ok());
    const std::string script = "mount -t tmpfs -o size=4k tmpfs \"$1\" || exit 99\n"
                               "head -c 4096 /dev/zero >\"$1/fill\" 2>/dev/null\n"
                               "shift\nexec \"$@\"\n";
    const sRunResult run = RunProgram({"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                                       script, "sh", t + "/full", kScript, "alice", t + "/bin/Halvex"},
                                      60s, {"SUDO_USER=", "PATH=" + getent.Path(), "TMPDIR=" + t + "/full"});
    if (run.exitCode == 99) {
        HALVEX_SKIP_OR_FAIL("needs a mount namespace of its own (unshare --mount) and a tmpfs in it: " + run.output);
    }
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.output.rfind("give-rights: alice has no group of his own", 0), 0u) << run.output;
    struct stat st {};
    ASSERT_EQ(::lstat((t + "/bin/Halvex").c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_FALSE(ReadFileCapabilities(t + "/bin/Halvex").has_value());
}

// The group form: the file is root's, for the members of the group named.
TEST(GiveRightsTest, TheGroupFormGivesItToTheGroupNamed)
{
    NEED_ROOT_SETCAP_AND_USERS();
    TempFolder folder("give-rights", netns::FolderKeepingFileCapabilities());
    ASSERT_TRUE(folder.Ok());
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    const std::string file = folder.Path() + "/bin/Halvex";
    ASSERT_TRUE(MakeFolder(folder.Path() + "/bin", 0755));
    ASSERT_TRUE(MakeFile(file, 0755));

    const sRunResult run =
        RunProgram({kScript, "--group", netns::GroupName(netns::kOrdinaryGroup), file}, 60s, {"SUDO_USER="});
    EXPECT_TRUE(run.Succeeded()) << run.output;
    EXPECT_EQ(run.output, Acted(file, netns::kOrdinaryGroup));
    ExpectGivenTo(file, netns::kOrdinaryGroup, kProgram, netns::kOrdinaryUser);
    EXPECT_EQ(HandOverFoldersLeft(folder.Path()), std::vector<std::string>{});
}

// The group form, run through sudo on the caller's own build: the build may
// be his where the group holds him (his primary group, or one that lists
// him, as id finds it), but no group counts as he, since the group form
// cannot show that one holds him alone: a folder his group may write (a
// umask of 002) is refused. A group without him, or a tree of another
// member's, is refused as another user's tree. Beside a directory service,
// his primary group, which the user form refuses as one the directory may
// share, is refused alike, with the line that makes him a group of his
// own; the group that lists him and another is taken. Over an /etc of the
// test's own, where a group lists daemon and nobody.
TEST(GiveRightsTest, TheGroupFormTakesTheCallersOwnBuildWhereTheGroupHoldsHim)
{
    NEED_ROOT_SETCAP_AND_USERS();
    constexpr gid_t kLab = 61942;
    const std::string own = netns::GroupName(kRightsGroup);
    const struct {
        const char* what;
        std::string group;
        uid_t caller;            // SUDO_USER
        mode_t mode;             // of his folders and the file
        int gid;                 // the file's group; -1: refused
        std::string refusal;     // {tree}, {user}, {own}, {file}, {script}
        const char* nsswitch = nullptr;   // none: this machine's
    } kCases[] = {
        {"his primary group", own, kUser, 0755, int(kRightsGroup), ""},
        {"a group that lists him and another", "halvex-lab", kUser, 0755, int(kLab), ""},
        {"a group without him", netns::GroupName(netns::kOrdinaryGroup), kUser, 0755, -1,
         "{tree} can be changed by {user} (its owner)"},
        {"his primary group, his build made under umask 002", own, kUser, 0775, -1,
         "{tree} can be changed by the members of group {own} (group-writable: close the whole tree, not each folder "
         "named)"},
        {"a group that holds both, called by the other member", "halvex-lab", netns::kOrdinaryUser, 0755, -1,
         "{tree} can be changed by {user} (its owner)"},
        {"his primary group, beside a directory service", own, kUser, 0755, -1,
         "{own} is the primary group of {user}, who called this, and a directory service this machine uses may give "
         "its gid to other users unseen, so it may hold others than him: for {user}, make a system group that holds "
         "him alone and give it the file, with this line (groupadd -r takes its gid from the system range, which a "
         "directory service rarely gives out):\nsudo groupadd -r halvex-{user} && sudo gpasswd -a {user} "
         "halvex-{user} && sudo {script} --group halvex-{user} {file}",
         kBesideSss},
        {"a group that lists him and another, beside a directory service", "halvex-lab", kUser, 0755, int(kLab), "",
         kBesideSss},
    };
    const std::string user = netns::UserName(kUser);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        TempFolder folder("give-rights", netns::FolderKeepingFileCapabilities());
        ASSERT_TRUE(folder.Ok());
        const std::string& t = folder.Path();
        ASSERT_EQ(::chmod(t.c_str(), 0755), 0);
        OverlaidEtc etc(t);
        ASSERT_TRUE(etc.Ok());
        ASSERT_TRUE(etc.Append("group", "halvex-lab:x:" + std::to_string(kLab) + ":" + user + "," +
                                            netns::UserName(netns::kOrdinaryUser) + "\n"));
        if (c.nsswitch != nullptr) {
            ASSERT_TRUE(etc.Write("nsswitch.conf", c.nsswitch));
        }
        const std::string tree = t + "/tree";
        const std::string file = tree + "/bin/Halvex";
        ASSERT_TRUE(MakeFolder(tree, c.mode, kUser, kRightsGroup));
        ASSERT_TRUE(MakeFolder(tree + "/bin", c.mode, kUser, kRightsGroup));
        ASSERT_TRUE(MakeFile(file, c.mode, kUser, kRightsGroup));

        const sRunResult run = RunProgram(etc.Wrap({kScript, "--group", c.group, file}), 60s,
                                          {"SUDO_USER=" + netns::UserName(c.caller)});
        if (run.exitCode == 125) {
            HALVEX_SKIP_OR_FAIL("needs an /etc overlay in a mount namespace of its own: " + run.output);
        }
        if (c.gid >= 0) {
            EXPECT_TRUE(run.Succeeded()) << run.output;
            EXPECT_EQ(run.output, Acted(file, gid_t(c.gid), c.group));
            ExpectGivenTo(file, gid_t(c.gid), kProgram);
            EXPECT_EQ(HandOverFoldersLeft(t), std::vector<std::string>{});
            continue;
        }
        EXPECT_EQ(run.exitCode, 2);
        std::string refusal = c.refusal;
        for (const auto& [word, by] : {std::pair<std::string, std::string>{"{tree}", tree}, {"{user}", user},
                                       {"{own}", own}, {"{file}", file}, {"{script}", kScript}}) {
            refusal = Replaced(refusal, word, by);
        }
        EXPECT_EQ(run.output, "give-rights: " + refusal + "\n");
        struct stat st {};
        ASSERT_EQ(::lstat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kUser);
        EXPECT_FALSE(ReadFileCapabilities(file).has_value());
    }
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
// names, and each group that would not hold just the users meant: refused
// with exit code 2 and one line saying what and by whom, and the file that
// the path leads to left as it was. Each case starts from
// {t}/bin/Halvex, root's, mode 0755, in a folder of root's.
TEST(GiveRightsTest, APathAUserCanChangeIsRefused)
{
    if (::geteuid() != 0) {
        HALVEX_SKIP_OR_FAIL("the step runs as root");
    }
    if (const std::string mismatch = UsersMismatch(); !mismatch.empty()) {
        HALVEX_SKIP_OR_FAIL(mismatch);
    }
    const struct
    {
        const char* name;
        bool (*make)(const std::string& t);
        const char* given;     // relative to {t}
        const char* file;      // the regular file the path leads to, relative to {t}
        eCaller caller;        // whom SUDO_USER names
        const char* who;       // the arguments before the path, split at spaces ({user}: the user)
        const char* message;   // {t}, {user}, {group}, {own} (his private group), {file} (the path given)
                               // and {script} (give-rights as called)
    } kCases[] = {
        {"a symbolic link at the file", [](const std::string& t) { return MakeLink("Halvex", t + "/bin/link"); },
         "bin/link", "bin/Halvex", eCaller::None, "{user}", "{t}/bin/link is not a regular file"},
        {"a user's link, in his folder, to a folder of root's",
         [](const std::string& t) {
             return MakeFolder(t + "/home", 0755, kUser) && MakeLink(t + "/bin", t + "/home/bin", kUser);
         },
         "home/bin/Halvex", "bin/Halvex", eCaller::None, "{user}", "{t}/home can be changed by {user} (its owner)"},
        {"the caller's own link, for another user",
         [](const std::string& t) {
             return MakeFolder(t + "/home", 0755, kUser) && MakeLink(t + "/bin", t + "/home/bin", kUser);
         },
         "home/bin/Halvex", "bin/Halvex", eCaller::User, "root", "{t}/home can be changed by {user} (its owner)"},
        {"the user's own tree, called through another user's sudo",
         [](const std::string& t) {
             return ::chown((t + "/bin").c_str(), kUser, kRightsGroup) == 0 &&
                    ::chown((t + "/bin/Halvex").c_str(), kUser, kRightsGroup) == 0;
         },
         "bin/Halvex", "bin/Halvex", eCaller::Another, "{user}", "{t}/bin can be changed by {user} (its owner)"},
        {"root's link into a user's folder",
         [](const std::string& t) {
             return MakeFolder(t + "/theirs", 0755, kUser) && MakeFile(t + "/theirs/Halvex", 0755) &&
                    MakeLink(t + "/theirs", t + "/link");
         },
         "link/Halvex", "theirs/Halvex", eCaller::None, "{user}", "{t}/theirs can be changed by {user} (its owner)"},
        {"a user's folder on the path",
         [](const std::string& t) { return ::chown((t + "/bin").c_str(), kUser, 0) == 0; }, "bin/Halvex", "bin/Halvex",
         eCaller::None, "{user}", "{t}/bin can be changed by {user} (its owner)"},
        {"a folder a group may write",
         [](const std::string& t) {
             return ::chown((t + "/bin").c_str(), 0, netns::kOrdinaryGroup) == 0 &&
                    ::chmod((t + "/bin").c_str(), 0775) == 0;
         },
         "bin/Halvex", "bin/Halvex", eCaller::None, "{user}",
         "{t}/bin can be changed by the members of group {group} (group-writable)"},
        {"the caller's own folder, a group with others may write",
         [](const std::string& t) {
             return ::chown((t + "/bin").c_str(), kUser, netns::kOrdinaryGroup) == 0 &&
                    ::chmod((t + "/bin").c_str(), 0775) == 0;
         },
         "bin/Halvex", "bin/Halvex", eCaller::User, "{user}",
         "{t}/bin can be changed by the members of group {group} (group-writable: close the whole tree, not each "
         "folder named)"},
        {"his private group may write a folder, not called by him",
         [](const std::string& t) {
             return ::chown((t + "/bin").c_str(), 0, kRightsGroup) == 0 && ::chmod((t + "/bin").c_str(), 0775) == 0;
         },
         "bin/Halvex", "bin/Halvex", eCaller::None, "{user}",
         "{t}/bin can be changed by the members of group {own} (group-writable)"},
        {"root's group by its number", [](const std::string&) { return true; }, "bin/Halvex", "bin/Halvex",
         eCaller::None, "--group 0",
         "root's group (root) is not a group of users who may use {file}: make a group that holds just them "
         "(groupadd, then usermod -a -G) and name that one"},
        {"a folder an access ACL lets a user write (setfacl: scripts/setup installs the acl package)",
         [](const std::string& t) {
             return RunProgram({"/usr/bin/setfacl", "-m", "u:" + std::to_string(kUser) + ":rwx", t + "/bin"}, 60s)
                 .Succeeded();
         },
         "bin/Halvex", "bin/Halvex", eCaller::None, "{user}",
         "{t}/bin can be changed by user {user} (through its access ACL)"},
        {"the file's folder, whose default ACL lets a user write what is made in it (a copy beside the file)",
         [](const std::string& t) {
             return RunProgram({"/usr/bin/setfacl", "-m", "d:u:" + std::to_string(kUser) + ":rwx", t + "/bin"}, 60s)
                 .Succeeded();
         },
         "bin/Halvex", "bin/Halvex", eCaller::None, "{user}",
         "{t}/bin can be changed by user {user} (through its default ACL: what is made in it later is theirs to "
         "change)"},
        {"a folder all users may write", [](const std::string& t) { return ::chmod((t + "/bin").c_str(), 0777) == 0; },
         "bin/Halvex", "bin/Halvex", eCaller::None, "{user}", "{t}/bin can be changed by every user (writable by all)"},
        {"a sticky folder all users may write, holding the file",
         [](const std::string& t) { return ::chmod((t + "/bin").c_str(), 01777) == 0; }, "bin/Halvex", "bin/Halvex",
         eCaller::None, "{user}", "{t}/bin can be changed by every user (writable by all, and the file's own folder)"},
        {"a user's link in a sticky folder all users may write",
         [](const std::string& t) {
             return MakeFolder(t + "/shared", 01777) && MakeLink(t + "/bin", t + "/shared/bin", kUser);
         },
         "shared/bin/Halvex", "bin/Halvex", eCaller::None, "{user}",
         "{t}/shared/bin can be changed by {user} (its owner, in a folder all users may write)"},
        {"a file a group may write",
         [](const std::string& t) {
             return ::chown((t + "/bin/Halvex").c_str(), 0, netns::kOrdinaryGroup) == 0 &&
                    ::chmod((t + "/bin/Halvex").c_str(), 0775) == 0;
         },
         "bin/Halvex", "bin/Halvex", eCaller::None, "{user}",
         "{t}/bin/Halvex can be changed by the members of group {group} (group-writable)"},
        // Root's group counts for a folder of root's, never for the file itself.
        {"a file of root's group that the group may write",
         [](const std::string& t) { return ::chmod((t + "/bin/Halvex").c_str(), 0775) == 0; }, "bin/Halvex",
         "bin/Halvex", eCaller::None, "{user}",
         "{t}/bin/Halvex can be changed by the members of group root (group-writable)"},
        {"a file an access ACL lets a user write",
         [](const std::string& t) {
             return RunProgram({"/usr/bin/setfacl", "-m", "u:" + std::to_string(kUser) + ":rw", t + "/bin/Halvex"}, 60s)
                 .Succeeded();
         },
         "bin/Halvex", "bin/Halvex", eCaller::None, "{user}",
         "{t}/bin/Halvex can be changed by user {user} (through its access ACL)"},
        {"a user's file, given by root on his own",
         [](const std::string& t) { return ::chown((t + "/bin/Halvex").c_str(), kUser, 0) == 0; }, "bin/Halvex",
         "bin/Halvex", eCaller::None, "{user}", "{t}/bin/Halvex can be changed by {user} (its owner)"},
        {"a file all users may write",
         [](const std::string& t) { return ::chmod((t + "/bin/Halvex").c_str(), 0757) == 0; }, "bin/Halvex",
         "bin/Halvex", eCaller::None, "{user}", "{t}/bin/Halvex can be changed by every user (writable by all)"},
        {"a user without a private group (nogroup is another user's primary group too)",
         [](const std::string&) { return true; }, "bin/Halvex", "bin/Halvex", eCaller::None, "nobody",
         "nobody has no group of his own (one that holds him alone: it lists no other member, is no other "
         "user's primary group, and gshadow lets no one else in), and only such a group keeps the rights to him: "
         "make a system group that holds him alone and give it the file, with this line (groupadd -r takes its gid "
         "from the system range, which a directory service rarely gives out):\ngroupadd -r halvex-nobody && gpasswd "
         "-a nobody halvex-nobody && {script} --group halvex-nobody {file}"},
        {"a group that does not exist", [](const std::string&) { return true; }, "bin/Halvex", "bin/Halvex",
         eCaller::None, "--group halvex-no-such-group", "there is no group halvex-no-such-group"},
        {"root's group, which stood for no user's",
         [](const std::string&) { return true; }, "bin/Halvex", "bin/Halvex", eCaller::None, "--group root",
         "root's group (root) is not a group of users who may use {file}: make a group that holds just them "
         "(groupadd, then usermod -a -G) and name that one"},
    };
    const std::string user = netns::UserName(kUser);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempFolder folder("give-rights");
        ASSERT_TRUE(folder.Ok());
        const std::string& t = folder.Path();
        ASSERT_TRUE(MakeRootsBin(t));
        ASSERT_TRUE(c.make(t));
        const std::string file = t + "/" + c.file;
        struct stat before {};
        ASSERT_EQ(::lstat(file.c_str(), &before), 0);

        std::vector<std::string> argv{kScript};
        std::istringstream who(Replaced(c.who, "{user}", user));
        for (std::string word; who >> word;) {
            argv.push_back(word);
        }
        argv.push_back(t + "/" + c.given);
        const std::string caller = c.caller == eCaller::User      ? user
                                   : c.caller == eCaller::Another ? netns::UserName(netns::kOrdinaryUser)
                                                                  : "";
        const sRunResult run = RunProgram(argv, 60s, {"SUDO_USER=" + caller});
        EXPECT_EQ(run.status, eRunStatus::Exited);
        EXPECT_EQ(run.exitCode, 2);
        const std::string group = netns::GroupName(netns::kOrdinaryGroup);
        const std::string message = Replaced(
            Replaced(Replaced(Replaced(Replaced(Replaced(c.message, "{file}", argv.back()), "{script}", kScript), "{t}", t),
                              "{user}", user),
                     "{group}", group),
            "{own}", netns::GroupName(kRightsGroup));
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

// The words of a refusal for a file on a file system mounted nosuid: the
// file as given, the mount point; `home`, where given, daemon's home folder,
// on a file system mounted nosuid too, and so not proposed.
std::string OnNosuid(const std::string& file, const std::string& mount, const std::string& home = {})
{
    const std::string keep =
        home.empty() ? "Keep the build in a folder on a file system not mounted nosuid, such as one in your home "
                     : "Keep the build in a folder on a file system not mounted nosuid: the home folder of " +
                           netns::UserName(kUser) + ", " + home +
                           ", is on a file system mounted nosuid too, so it must be one on another file system, "
                           "which an administrator may have to provide ";
    return "give-rights: " + file + " is on the file system mounted at " + mount +
           ", which is mounted nosuid: the kernel ignores file capabilities there, so the rights would do nothing and "
           "none are given. " + keep +
           "(findmnt -no OPTIONS --target FOLDER shows the options of the file system FOLDER is on)\n";
}

// On a file system mounted nosuid (a tmpfs as /dev/shm is mounted, in a
// mount namespace of the test's own, so that nothing stays mounted however
// it ends), the kernel ignores file capabilities: give-rights refuses with
// 2, naming the mount point, and the file stays as it was, without them.
// The mount is the file's as resolved, reached through a link too, and the
// one on top where two are stacked; a folder bound elsewhere is judged by
// the bind it is reached through, whose options may differ from its file
// system's first mount (one found by the device number would be that one).
// The check scripts/run makes before it builds, the file not there yet,
// refuses alike, by the nearest folder on its way as resolved (a link to
// one not made yet leads there); without nosuid, both pass and the rights
// are given. A user whose home is on a file system mounted nosuid too (his
// own build in it, on a hardened machine's /home) is not told to keep the
// build there.
TEST(GiveRightsTest, AFileOnAFileSystemMountedNosuidIsGivenNothing)
{
    NEED_ROOT_SETCAP_AND_USERS();
    const std::string getcap = fs::path(netns::Setcap()).replace_filename("getcap").string();
    const struct {
        const char* what;
        const char* mounts;        // the tmpfs mounts' options, one mount over another, split at spaces
        bool check;                // --check, on a file that is not there
        const char* given;         // the path given, relative to {t}
        const char* named = "";    // the mount point named, relative to {t}; empty: not refused
        const char* point = "m";   // where the tmpfs is mounted, relative to {t}
        const char* bind = "";     // the options {point}/bin is bound with at {t}/b; empty: not bound
        bool home = false;         // daemon's home is {t}/{point} (through an /etc overlay)
        bool group = false;        // the group form for daemon's group, called by him through sudo
    } kCases[] = {
        {"mounted nosuid,nodev", "nosuid,nodev", false, "m/bin/Halvex", "m"},
        {"mounted nosuid, reached through a link of root's", "nosuid", false, "link/Halvex", "m"},
        {"mounted without nosuid", "nodev", false, "m/bin/Halvex"},
        {"a tmpfs without nosuid stacked over one with it", "nosuid nodev", false, "m/bin/Halvex"},
        {"the check, mounted nosuid, the file not there yet", "nosuid,nodev", true, "m/bin/new/Halvex", "m"},
        {"the check, mounted nosuid, through a link to a folder not there yet", "nosuid", true,
         "ahead/release/bin/Halvex", "m"},
        {"the check, mounted without nosuid, the file not there yet", "nodev", true, "m/bin/new/Halvex"},
        // As removable media are mounted, at a label such as "USB 2".
        {"mounted nosuid at a point with a blank and digits", "nosuid", false, "x 2024/bin/Halvex", "x 2024",
         "x 2024"},
        {"the check, mounted nosuid at a point with a blank and digits", "nosuid", true, "x 2024/bin/new/Halvex",
         "x 2024", "x 2024"},
        {"a folder of a tmpfs without nosuid, bound elsewhere nosuid", "nodev", false, "b/Halvex", "b", "m",
         "nosuid"},
        {"the check, through a nosuid bind of a folder of a tmpfs without nosuid", "nodev", true, "b/new/Halvex", "b",
         "m", "nosuid"},
        {"a folder of a nosuid tmpfs, bound elsewhere without nosuid", "nosuid", false, "b/Halvex", "", "m", "suid"},
        {"his build in his home, mounted nosuid", "nosuid,nodev", false, "m/bin/Halvex", "m", "m", "", true},
        {"the check, his build in his home, mounted nosuid", "nosuid,nodev", true, "m/bin/new/Halvex", "m", "m", "",
         true},
        {"the group form, through sudo by him, his build in his home, mounted nosuid", "nosuid", true,
         "m/bin/new/Halvex", "m", "m", "", true, true},
    };
    // Mounts each tmpfs at {t}/{point}, puts the program in it, binds its
    // bin folder where asked, runs give-rights, then says its exit code, the
    // file's owner, group and mode, whether it holds the program's bytes,
    // its capabilities, and what its folder holds.
    const std::string script = "t=$1 m=$1/$2 mounts=$3 bind=$4; shift 4\n"
                               "for options in $mounts; do\n"
                               "  mount -t tmpfs -o \"$options,mode=0755\" tmpfs \"$m\" || exit 99\n"
                               "done\n"
                               "mkdir -m 0755 \"$m/bin\" && cp \"$t/program\" \"$m/bin/Halvex\" &&\n"
                               "  chmod 0755 \"$m/bin/Halvex\" || exit 99\n"
                               "if [ -n \"$bind\" ]; then\n"
                               "  mount --bind \"$m/bin\" \"$t/b\" &&\n"
                               "    mount -o \"remount,bind,$bind\" \"$t/b\" || exit 99\n"
                               "fi\n"
                               "\"$@\"\n"
                               "echo \"exit $?\"\n"
                               "stat -c '%u %g %a' \"$m/bin/Halvex\"\n"
                               "cmp -s \"$t/program\" \"$m/bin/Halvex\" && echo \"the program's bytes\"\n"
                               "echo \"capabilities: $(\"$GETCAP\" \"$m/bin/Halvex\")\"\n"
                               "ls -A \"$m/bin\"\n";
    const std::string user = netns::UserName(kUser);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        TempFolder folder("give-rights");
        ASSERT_TRUE(folder.Ok());
        const std::string& t = folder.Path();
        const std::string m = t + "/" + c.point;
        ASSERT_EQ(::chmod(t.c_str(), 0755), 0);
        ASSERT_TRUE(MakeFolder(m, 0755));
        ASSERT_TRUE(MakeFolder(t + "/b", 0755));
        ASSERT_TRUE(MakeFile(t + "/program", 0755));
        ASSERT_TRUE(MakeLink(m + "/bin", t + "/link"));
        ASSERT_TRUE(MakeLink(m + "/ahead", t + "/ahead"));
        const std::string file = t + "/" + c.given;

        std::vector<std::string> argv = {"/bin/sh", "-c", script, "sh", t, c.point, Replaced(c.mounts, " ", "\n"),
                                         c.bind, kScript};
        if (c.check) {
            argv.push_back("--check");
        }
        if (c.group) {
            argv.insert(argv.end(), {"--group", netns::GroupName(kRightsGroup)});
        } else {
            argv.push_back(user);
        }
        argv.push_back(file);
        std::optional<OverlaidEtc> etc;
        if (c.home) {
            etc.emplace(t);
            ASSERT_TRUE(etc->Ok());
            ASSERT_TRUE(etc->Append("passwd", user + ":x:" + std::to_string(kUser) + ":" +
                                                  std::to_string(kRightsGroup) + "::" + m + ":/usr/sbin/nologin\n"));
            argv = etc->Wrap(argv);
        } else {
            argv.insert(argv.begin(), {"/usr/bin/unshare", "--mount", "--propagation", "private"});
        }
        const sRunResult run =
            RunProgram(argv, 60s, {"SUDO_USER=" + (c.group ? user : std::string()), "GETCAP=" + getcap});
        if (run.exitCode == 99 || run.exitCode == 125) {
            HALVEX_SKIP_OR_FAIL("needs a mount namespace of its own (unshare --mount), tmpfs and bind mounts and an "
                                "/etc overlay in it: " + run.output);
        }
        EXPECT_TRUE(run.Succeeded()) << run.output;
        const std::string mine = "0 0 755\nthe program's bytes\ncapabilities: \nHalvex\n";
        if (*c.named != '\0') {
            EXPECT_EQ(run.output, OnNosuid(file, t + "/" + c.named, c.home ? m : "") + "exit 2\n" + mine);
        } else if (c.check) {
            EXPECT_EQ(run.output, "exit 0\n" + mine);
        } else {
            EXPECT_EQ(run.output.rfind(Acted(file, kRightsGroup) + "exit 0\n0 " + std::to_string(kRightsGroup) +
                                           " 750\nthe program's bytes\ncapabilities: " + m + "/bin/Halvex cap_net_raw",
                                       0),
                      0u)
                << run.output;
            EXPECT_TRUE(run.output.ends_with("\nHalvex\n")) << run.output;
        }
    }
}

} // namespace
