// What the device server tells root to run: only its own file, at the path
// it still has, where only root can change what that path names, quoted so
// that a pasted command acts on that file alone and hands it over where no
// other user can touch it; and refusals that give the whole mend.

#include "DeviceServerModule/RightsTexts.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fixtures/TempFolder.h"
#include "fixtures/TestEnv.h"
#include "fixtures/netns/FileCapabilities.h"
#include "platform/AccountNames.h"
#include "platform/CDeviceServerLog.h"
#include "platform/TerminalText.h"

namespace {

using eStanding = sProgramFile::eStanding;
using eWho = sPathChanger::eWho;

constexpr const char* kInitialUidMap = "         0          0 4294967295\n";
constexpr uid_t kNobody = 65534;

// A program file standing so at `path`.
sProgramFile At(eStanding standing, const std::string& path, sPathChanger changer = {})
{
    sProgramFile program;
    program.standing = standing;
    program.path = path;
    program.changer = changer;
    return program;
}

// The commands that hand the file at the quoted `path` over to `user`, made
// his in a folder made from the quoted `pattern`, with the group
// alternative, as root types them.
std::string HandOver(const std::string& user, const std::string& path, const std::string& pattern)
{
    return "as root, run: d=$(mktemp -d " + pattern + ") && install -o " + user +
           " -g root -m 0700 " + path + " \"$d/Halvex\" && setcap cap_net_raw,cap_net_admin+ep \"$d/Halvex\" && mv "
           "\"$d/Halvex\" " + path + " && rmdir \"$d\" (to let a group of users use it instead, root keeping the "
           "file: chgrp GROUP " + path + " && chmod 0750 " + path + " && setcap cap_net_raw,cap_net_admin+ep " +
           path + ")";
}

constexpr const char* kInstead = "; for a user's own build, run scripts/run with sudo; for other users, install a "
                                 "copy in a folder only root can write, as the README shows";

// What /bin/sh makes of `script`: its standard output.
std::string ShellSays(const std::string& script)
{
    const std::string command = "/bin/sh -c " + QuoteForShell(script);
    FILE* shell = ::popen(command.c_str(), "r");
    if (shell == nullptr) {
        return "<no shell>";
    }
    std::string out;
    std::array<char, 256> chunk{};
    while (const size_t n = std::fread(chunk.data(), 1, chunk.size(), shell)) {
        out.append(chunk.data(), n);
    }
    ::pclose(shell);
    return out;
}

std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A quoted word reaches the command as the one word it was, whatever the
// shell would otherwise expand, split or run in it.
TEST(HalvexRightsTexts, AQuotedWordIsOneWordToTheShell)
{
    for (const std::string word : {"/opt/zem/bin/Halvex", "/home/bob/my build/Halvex", "/tmp/it's/Halvex",
                                   "/tmp/$(touch x)/`id`/$HOME/*/Halvex", "/tmp/a\\b;c|d&e>f/Halvex", "''", ""}) {
        SCOPED_TRACE(word);
        EXPECT_EQ(ShellSays("printf '%s|' " + QuoteForShell(word)), word + "|");
    }
}

// Commands name the program's own file only, where no user but root can
// change its path; any other start says why there is none, and names no
// command at all.
TEST(HalvexRightsTexts, CommandsNameOnlyTheProgramsOwnFileQuoted)
{
    const struct {
        const char* what;
        sProgramFile program;
        std::string user;
        std::string mend;
    } kCases[] = {
        {"its own file", At(eStanding::Own, "/opt/zem/bin/Halvex"), "bob",
         HandOver("bob", "'/opt/zem/bin/Halvex'", "'/opt/zem/bin/.Halvex.XXXXXX'")},
        {"a path with a space and a quote", At(eStanding::Own, "/opt/bob's build/Halvex"), "bob",
         HandOver("bob", "'/opt/bob'\\''s build/Halvex'", "'/opt/bob'\\''s build/.Halvex.XXXXXX'")},
        {"in the root folder", At(eStanding::Own, "/Halvex"), "bob", HandOver("bob", "'/Halvex'", "'/.Halvex.XXXXXX'")},
        {"a user name the shell would read", At(eStanding::Own, "/opt/Halvex"), "a b$(x)",
         HandOver("'a b$(x)'", "'/opt/Halvex'", "'/opt/.Halvex.XXXXXX'")},
        {"a folder every user may write", At(eStanding::Own, "/srv/drop/Halvex", {eWho::EveryUser, "/srv/drop"}),
         "bob",
         "no command is given for it: /srv/drop can be changed by every user, and so made to name another program "
         "before a command for root runs" + std::string(kInstead)},
        {"a folder an ACL lets others write", At(eStanding::Own, "/srv/lab/Halvex", {eWho::Acl, "/srv/lab"}), "bob",
         "no command is given for it: /srv/lab can be changed by users an ACL on it names, and so made to name "
         "another program before a command for root runs" + std::string(kInstead)},
        {"a folder on its path no folder now", At(eStanding::Own, "/srv/lab/Halvex", {eWho::Link, "/srv/lab"}), "bob",
         "no command is given for it: /srv/lab is not a folder (a symbolic link, say) and may lead anywhere" +
             std::string(kInstead)},
        {"a user name a terminal acts on", At(eStanding::Own, "/opt/Halvex"), "bob\x1b]0;x\x07",
         "no command is given for it: the user's name holds characters a terminal may act on (shown escaped: "
         "bob\\x1b]0;x\\x07)"},
        {"started through the loader", At(eStanding::StartedThrough, "/usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2"),
         "bob",
         "no command is given for it: it was started through /usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2, which "
         "loaded it, and a file's raw-frame rights serve only a start of that file itself; start the Halvex file "
         "directly"},
        {"removed since the start", At(eStanding::Removed, "/opt/zem/bin/Halvex"), "bob",
         "no command is given for it: the file it runs was removed since it started (it was /opt/zem/bin/Halvex); "
         "start Halvex again from its file"},
        {"replaced since the start", At(eStanding::Replaced, "/opt/zem/bin/Halvex"), "bob",
         "no command is given for it: /opt/zem/bin/Halvex names another file than the one it runs (replaced since it "
         "started); start Halvex again from its file"},
        {"in a user namespace of its own", At(eStanding::InUserNamespace, "/opt/zem/bin/Halvex"), "bob",
         "no command is given for it: it runs in a user namespace of its own, where a path or a user may name "
         "another one than it names for root outside; start Halvex outside it"},
        {"no path", At(eStanding::Unnamed, ""), "bob", "no command is given for it: the file it runs cannot be named"},
        {"a path a terminal acts on", At(eStanding::Unnamed, "/opt/\nHalvex"), "bob",
         "no command is given for it: its path holds characters a terminal may act on (shown escaped: "
         "/opt/\\x0aHalvex)"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RootMend(c.program, c.user), c.mend);
        EXPECT_EQ(LacksRightsReason(c.program, c.user), "Halvex lacks the raw-frame rights; " + c.mend);
    }
}

// No command for a path that a user other than root can change, or that
// may not be named: each is told who can change it, or why, with the path
// shown escaped where a terminal would act on it, on real folders as the
// program reads them.
TEST(HalvexRightsTexts, NoCommandWhereAUserButRootCanChangeThePath)
{
    if (::geteuid() != 0) {
        HALVEX_SKIP_OR_FAIL("needs root, to give files and folders to root and to other users");
    }
    TempFolder top("halvex-rights-texts");
    ASSERT_TRUE(top.Ok());
    ASSERT_EQ(::chmod(top.Path().c_str(), 0755), 0);
    const std::string probe = top.Path() + "/probe";   // a root file in it, 0644
    ASSERT_TRUE(std::ofstream(probe).good());
    ASSERT_EQ(WhoElseCanChange(probe).who, eWho::Nobody)
        << "the temporary folder lies where users other than root can change it: set TMPDIR to a folder only root "
           "can change";
    const std::string outer = top.Path() + "/outer";
    const std::string user = UserName(kNobody);
    const std::string group = GroupName(kNobody);
    const auto noCommand = [](const std::string& path, const std::string& who) {
        return "no command is given for it: " + path + " can be changed by " + who +
               ", and so made to name another program before a command for root runs" + kInstead;
    };
    const auto escaped = [](const std::string& path) {
        return "no command is given for it: its path holds characters a terminal may act on (shown escaped: " + path +
               ")";
    };
    const auto give = [](const std::string& path, uid_t owner, gid_t group, mode_t mode) {
        return ::chown(path.c_str(), owner, group) == 0 && ::chmod(path.c_str(), mode) == 0;
    };
    const auto acl = [](const std::string& path) {
        return netns::RunCommand({"/usr/bin/setfacl", "-m", "u:" + std::to_string(kNobody) + ":rwx", path}) == 0;
    };
    // A root file, 0600, that a link may lead to.
    const std::string secret = top.Path() + "/secret";
    ASSERT_TRUE(std::ofstream(secret) << "root's");
    ASSERT_TRUE(give(secret, 0, 0, 0600));
    const struct {
        const char* what;
        std::string inner;   // the file's folder, in `outer`
        std::function<bool(const std::string& inner, const std::string& file)> change;
        std::string uidMap;
        std::function<std::string(const std::string& inner, const std::string& file)> mend;
    } kCases[] = {
        {"root's all the way", "inner", [](auto&, auto&) { return true; }, kInitialUidMap,
         [&](auto& inner, auto& file) {
             return HandOver(user, QuoteForShell(file), QuoteForShell(inner + "/.Halvex.XXXXXX"));
         }},
        {"a user's own build folder", "inner", [&](auto& inner, auto&) { return give(inner, kNobody, kNobody, 0755); },
         kInitialUidMap, [&](auto& inner, auto&) { return noCommand(inner, "its owner, " + user); }},
        {"a root folder its group may write", "inner",
         [&](auto& inner, auto&) { return give(inner, 0, kNobody, 0775); }, kInitialUidMap,
         [&](auto& inner, auto&) { return noCommand(inner, "the members of its group, " + group); }},
        {"a root folder, 0775, an ACL letting a user write", "inner",
         [&](auto& inner, auto&) { return give(inner, 0, 0, 0775) && acl(inner); }, kInitialUidMap,
         [&](auto& inner, auto&) { return noCommand(inner, "users an ACL on it names"); }},
        {"a root file its group may write", "inner",
         [&](auto&, auto& file) { return give(file, 0, kNobody, 0775); }, kInitialUidMap,
         [&](auto&, auto& file) { return noCommand(file, "the members of its group, " + group); }},
        {"a user's own file", "inner", [&](auto&, auto& file) { return give(file, kNobody, 0, 0700); },
         kInitialUidMap, [&](auto&, auto& file) { return noCommand(file, "its owner, " + user); }},
        {"its own folder every user may write, sticky", "inner",
         [&](auto& inner, auto&) { return give(inner, 0, 0, 01777); }, kInitialUidMap,
         [&](auto& inner, auto&) { return noCommand(inner, "every user"); }},
        {"a folder above every user may write", "inner",
         [&](auto&, auto&) { return give(outer, 0, 0, 0777); }, kInitialUidMap,
         [&](auto&, auto&) { return noCommand(outer, "every user"); }},
        {"a symbolic link at the file, to a root file", "inner",
         [&](auto&, auto& file) {
             return std::filesystem::remove(file) && ::symlink(secret.c_str(), file.c_str()) == 0;
         },
         kInitialUidMap,
         [&](auto&, auto& file) {
             return "no command is given for it: " + file +
                    " names another file than the one it runs (replaced since it started); start Halvex again from "
                    "its file";
         }},
        {"a symbolic link at a folder on its path", "inner",
         [&](auto& inner, auto&) {
             std::filesystem::rename(inner, outer + "/real");
             return ::symlink((outer + "/real").c_str(), inner.c_str()) == 0;
         },
         kInitialUidMap,
         [&](auto& inner, auto&) {
             return "no command is given for it: " + inner + " is not a folder (a symbolic link, say) and may lead "
                    "anywhere" + kInstead;
         }},
        {"a user namespace of its own", "inner", [](auto&, auto&) { return true; }, "0 1000 1\n",
         [](auto&, auto&) {
             return std::string("no command is given for it: it runs in a user namespace of its own, where a path "
                                "or a user may name another one than it names for root outside; start Halvex "
                                "outside it");
         }},
        {"a tab", "in\tner", [](auto&, auto&) { return true; }, kInitialUidMap,
         [&](auto&, auto&) { return escaped(outer + "/in\\x09ner/Halvex"); }},
        {"an escape", "in\x1b[2Jner", [](auto&, auto&) { return true; }, kInitialUidMap,
         [&](auto&, auto&) { return escaped(outer + "/in\\x1b[2Jner/Halvex"); }},
        {"a C1 control, a raw byte", "in\x9b" "2Jner", [](auto&, auto&) { return true; }, kInitialUidMap,
         [&](auto&, auto&) { return escaped(outer + "/in\\x9b2Jner/Halvex"); }},
        {"a C1 control, in UTF-8", "in\u009b2Jner", [](auto&, auto&) { return true; }, kInitialUidMap,
         [&](auto&, auto&) { return escaped(outer + "/in\\u009b2Jner/Halvex"); }},
        {"a right-to-left override", "in\u202ener", [](auto&, auto&) { return true; }, kInitialUidMap,
         [&](auto&, auto&) { return escaped(outer + "/in\\u202ener/Halvex"); }},
        {"a right-to-left isolate", "in\u2067ner", [](auto&, auto&) { return true; }, kInitialUidMap,
         [&](auto&, auto&) { return escaped(outer + "/in\\u2067ner/Halvex"); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(outer);
        const std::string inner = outer + "/" + c.inner;
        const std::string file = inner + "/Halvex";
        ASSERT_TRUE(std::filesystem::create_directories(inner));
        ASSERT_TRUE(give(outer, 0, 0, 0755) && give(inner, 0, 0, 0755));
        ASSERT_TRUE(std::ofstream(file) << "program");
        ASSERT_TRUE(give(file, 0, 0, 0755));
        ASSERT_TRUE(c.change(inner, file)) << "setfacl (Debian's acl) is needed";
        const std::string mend = RootMend(ProgramFileAt(file, c.uidMap), user);
        EXPECT_EQ(mend, c.mend(inner, file));
        EXPECT_FALSE(NeedsTerminalEscape(mend));
    }
    std::filesystem::remove_all(outer);
}

// Pasted as root while another user keeps trying to write the file, to
// rename it and to put another file at its name, the commands leave him no
// moment: the file ends his, in root's group, 0700, with the rights on the
// very bytes root meant. A chown before the rights would let him write it
// first.
TEST(HalvexRightsTexts, PastedCommandsHandTheFileOverWhereNoOtherUserCanTouchIt)
{
    if (::geteuid() != 0) {
        HALVEX_SKIP_OR_FAIL("needs root, to run the commands and to act as another user");
    }
    // A quote and a blank in the folder's name: the commands take it as one word.
    TempFolder top("halvex it's", netns::FolderKeepingFileCapabilities());
    ASSERT_TRUE(top.Ok());
    ASSERT_EQ(::chmod(top.Path().c_str(), 0755), 0);
    const std::string file = top.Path() + "/Halvex";
    const std::string planted = top.Path() + "/planted";   // the other user's own, in a folder of his
    const std::string moved = top.Path() + "/moved";
    ASSERT_TRUE(std::filesystem::create_directory(planted));
    ASSERT_EQ(::chown(planted.c_str(), kNobody, kNobody), 0);
    const std::string plantedFile = planted + "/Halvex";
    ASSERT_TRUE(std::ofstream(plantedFile) << "another program");
    ASSERT_EQ(::chown(plantedFile.c_str(), kNobody, kNobody), 0);
    std::string original;
    for (int i = 0; i < 4096; ++i) {
        original += static_cast<char>(i * 7);
    }
    ASSERT_TRUE(std::ofstream(file, std::ios::binary) << original);
    ASSERT_EQ(::chmod(file.c_str(), 0755), 0);
    std::string whyNot;
    if (!netns::SetRawFrameRights(file, false, whyNot)) {
        HALVEX_SKIP_OR_FAIL(whyNot);
    }
    const sProgramFile program = ProgramFileAt(file, kInitialUidMap);
    ASSERT_EQ(program.changer.who, eWho::Nobody)
        << "the temporary folder lies where users other than root can change it: set TMPDIR to a folder only root "
           "can change";
    const std::string commands = netns::CommandsIn(RootMend(program, UserName(kNobody)));
    ASSERT_FALSE(commands.empty());

    // The other user: each time the file opens for writing while it holds
    // no rights yet, he writes his program into it; he tries to rename it
    // and to put his own file at its name.
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0) {
            ::_exit(1);
        }
        for (;;) {
            const int fd = ::open(file.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0) {
                if (::fgetxattr(fd, "security.capability", nullptr, 0) < 0) {
                    (void)!::pwrite(fd, "EVIL", 4, 0);
                }
                ::close(fd);
            }
            (void)::rename(file.c_str(), moved.c_str());
            (void)::rename(plantedFile.c_str(), file.c_str());
        }
    }
    const int pasted = netns::RunCommand({"/bin/sh", "-c", commands});
    ::kill(other, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the other user could not be acted as";
    ASSERT_EQ(pasted, 0) << commands;

    struct stat st {};
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_TRUE(Contents(file) == original) << "the file's bytes are not the ones root meant";
    EXPECT_GT(::getxattr(file.c_str(), "security.capability", nullptr, 0), 0) << "the file holds no capabilities";
    EXPECT_FALSE(std::filesystem::exists(moved));
    // Nothing left behind: the hand-over folder is gone.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(top.Path())) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Halvex", "planted"}));
}

// The group alternative pasted as it is printed, its GROUP not filled in,
// in a folder that holds a file named "group": it changes nothing. A
// placeholder the shell reads ("<group>") would redirect, and empty the file.
TEST(HalvexRightsTexts, TheGroupAlternativePastedUnfilledChangesNothing)
{
    TempFolder top("halvex-group");
    ASSERT_TRUE(top.Ok());
    const std::string file = top.Path() + "/Halvex";
    ASSERT_TRUE(std::ofstream(file) << "the program");
    ASSERT_TRUE(std::ofstream(top.Path() + "/group") << "a file of that name");
    const std::string mend = RootMend(At(eStanding::Own, file), "bob");
    const std::string lead = "root keeping the file: ";
    const size_t from = mend.find(lead);
    ASSERT_NE(from, std::string::npos) << mend;
    ASSERT_TRUE(mend.ends_with(")")) << mend;
    const std::string alternative = mend.substr(from + lead.size(), mend.size() - 1 - from - lead.size());

    (void)ShellSays("cd " + QuoteForShell(top.Path()) + " && " + alternative + " 2>/dev/null");
    EXPECT_EQ(Contents(file), "the program") << alternative;
}

// Each refusal gives the rule and the mend that leaves a file the user is
// served by. A copy that serves another user, or a group, is not taken from
// them unsaid: the text says so, and how both can have one.
TEST(HalvexRightsTexts, ARefusalSaysTheRuleAndItsMend)
{
    const auto file = [](uid_t owner, gid_t group, sPathChanger changer = {}) {
        sProgramFile program = At(eStanding::Own, "/opt/zem/bin/Halvex", changer);
        program.known = true;
        program.owner = owner;
        program.group = group;
        return program;
    };
    const std::string commands = HandOver("bob", "'/opt/zem/bin/Halvex'", "'/opt/zem/bin/.Halvex.XXXXXX'");
    const std::string other = UserName(kNobody);
    const std::string refused = "Halvex refuses to serve: /opt/zem/bin/Halvex";
    const struct {
        const char* what;
        eRawFrameRightsVerdict verdict;
        sRightsNames names;
        std::string line;
    } kCases[] = {
        {"served", eRawFrameRightsVerdict::Served, {file(0, 0), "bob", "root", "root"}, ""},
        {"root's copy", eRawFrameRightsVerdict::NotTheUsersFile, {file(0, 0), "bob", "root", "root"},
         refused + " holds the raw-frame rights, which serve only its owner (root) and the members of its group "
                   "(root), and bob is neither; " + commands},
        {"another user's copy", eRawFrameRightsVerdict::NotTheUsersFile,
         {file(kNobody, kNobody, {eWho::Owner, "/opt/zem/bin/Halvex", kNobody}), "bob", other, "alices"},
         refused + " holds the raw-frame rights, which serve only its owner (" + other +
             ") and the members of its group (alices), and bob is neither; it is " + other +
             "'s copy, and giving it to bob would take it from " + other +
             ": for both, install one copy each in a folder only root can write, or one copy for a group of both; "
             "no command is given for it: /opt/zem/bin/Halvex can be changed by its owner, " + other +
             ", and so made to name another program before a command for root runs"},
        {"a group's copy", eRawFrameRightsVerdict::NotTheUsersFile, {file(0, 4242), "bob", "root", "netops"},
         refused + " holds the raw-frame rights, which serve only its owner (root) and the members of its group "
                   "(netops), and bob is neither; it is the copy of the members of netops, and giving it to bob "
                   "would take it from them: adding bob to netops (or one copy each) serves both; " + commands},
        {"names a terminal acts on", eRawFrameRightsVerdict::NotTheUsersFile,
         {file(0, 4242), "bob\u202e", "root", "net\x9bops"},
         refused + " holds the raw-frame rights, which serve only its owner (root) and the members of its group "
                   "(net\\x9bops), and bob\\u202e is neither; it is the copy of the members of net\\x9bops, and "
                   "giving it to bob\\u202e would take it from them: adding bob\\u202e to net\\x9bops (or one copy "
                   "each) serves both; no command is given for it: the user's name holds characters a terminal may "
                   "act on (shown escaped: bob\\u202e)"},
        {"changed since the start", eRawFrameRightsVerdict::FileChangedSinceStart,
         {file(0, 0), "bob", "root", "root"},
         refused + " no longer carries the raw-frame rights it was started with (a chown, chgrp or setcap took them "
                   "away since); " + commands},
        {"unknown", eRawFrameRightsVerdict::Unknown, {file(0, 0), "bob", "root", "root"},
         "Halvex refuses to serve: it cannot tell whether bob may use the raw-frame rights it holds: its "
         "capabilities or the file it runs (/opt/zem/bin/Halvex) could not be read"},
        {"unknown, a path a terminal acts on", eRawFrameRightsVerdict::Unknown,
         {At(eStanding::Unnamed, "/opt/\x1b[8mHalvex"), "bob", "root", "root"},
         "Halvex refuses to serve: it cannot tell whether bob may use the raw-frame rights it holds: its "
         "capabilities or the file it runs (/opt/\\x1b[8mHalvex) could not be read"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string line = RightsRefusal(c.verdict, c.names);
        EXPECT_EQ(line, c.line);
        EXPECT_FALSE(NeedsTerminalEscape(line));
        // The clients take a refusal from the log as the latest run's reason.
        if (!line.empty()) {
            EXPECT_EQ(CDeviceServerLog::NoInterfaceReason("09:00:00.000 " + line + "\n"), line);
        }
    }
}

// A setuid or setgid file is told every step that leaves a file the user
// is served by; a start whose caller changed its user or group, from a
// file without such bits, is told that, with no command for the file.
TEST(HalvexRightsTexts, ASetuidOrSetgidStartGetsAWholeMend)
{
    constexpr uid_t kBob = 1000;
    constexpr gid_t kStaff = 50;
    const auto file = [](mode_t mode, uid_t owner, gid_t group) {
        sProgramFile program = At(eStanding::Own, "/opt/zem/bin/Halvex");
        program.known = true;
        program.owner = owner;
        program.group = group;
        program.mode = S_IFREG | mode;
        return program;
    };
    const std::string mend = RootMend(file(0755, 0, 0), "bob");
    const std::string whole = "; it takes file capabilities instead, which serve only the file's owner and the "
                              "members of its group, and the commands below take the setuid and setgid bits off; " +
                              mend;
    const std::string caller = "Halvex: Halvex must not run with another user or group than the one who started it: "
                               "the program that started it runs setuid or setgid and changed its ";
    const std::string startInstead = "; start Halvex as bob from a program that keeps its user and group (ZEM and "
                                     "Quillon do)";
    const struct {
        const char* what;
        sSetIdFacts ids;
        sProgramFile program;
        std::string line;
    } kCases[] = {
        {"setuid root", {kBob, 0, kBob, kBob}, file(04755, 0, 0),
         "Halvex: Halvex must not run setuid or setgid (/opt/zem/bin/Halvex is setuid root)" + whole},
        {"setgid staff", {kBob, kBob, kBob, kStaff}, file(02755, 0, kStaff),
         "Halvex: Halvex must not run setuid or setgid (/opt/zem/bin/Halvex is setgid staff)" + whole},
        {"setuid root and setgid staff", {kBob, 0, kBob, kStaff}, file(06755, 0, kStaff),
         "Halvex: Halvex must not run setuid or setgid (/opt/zem/bin/Halvex is setuid root and setgid staff)" +
             whole},
        {"a setgid caller, the file without bits", {kBob, kBob, kBob, kStaff}, file(0755, 0, 0),
         caller + "group, and /opt/zem/bin/Halvex is not setgid" + startInstead},
        {"a setuid caller, the file without bits", {kBob, 0, kBob, kBob}, file(0755, 0, 0),
         caller + "user, and /opt/zem/bin/Halvex is not setuid" + startInstead},
        {"a setgid bit the group may not run by", {kBob, kBob, kBob, kStaff}, file(02745, 0, kStaff),
         caller + "group, and /opt/zem/bin/Halvex is not setgid" + startInstead},
        {"setuid root, its caller changed the group too", {kBob, 0, kBob, kStaff}, file(04755, 0, 0),
         caller + "group, and /opt/zem/bin/Halvex is not setgid" + startInstead},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const sRightsNames names{c.program, "bob", c.program.owner == 0 ? "root" : "bob",
                                 c.program.group == kStaff ? "staff" : "root"};
        EXPECT_EQ(SetIdRefusal(c.ids, names), c.line);
    }
    // A file that may not be named, or whose path others can change, gets
    // no command, and no word of one.
    sProgramFile removed = file(04755, 0, 0);
    removed.standing = eStanding::Removed;
    sProgramFile othersChange = file(04755, 0, 0);
    othersChange.changer = {eWho::EveryUser, "/opt/zem/bin"};
    for (const sProgramFile& program : {removed, othersChange}) {
        EXPECT_EQ(SetIdRefusal({kBob, 0, kBob, kBob}, {program, "bob", "root", "root"}),
                  "Halvex: Halvex must not run setuid or setgid (/opt/zem/bin/Halvex is setuid root); it takes file "
                  "capabilities instead, which serve only the file's owner and the members of its group; " +
                      RootMend(program, "bob"));
    }
}

} // namespace
