// What the device server tells root to run: only its own file, at the path
// it still has, where only root can change what that path names, quoted so
// that a pasted command acts on that file alone and hands it over where no
// other user can touch it; and refusals that give the whole mend.

#include "DeviceServerModule/RightsTexts.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "DeviceServerModule/CHalvexApp.h"
#include "fixtures/OverlaidEtc.h"
#include "fixtures/TempFolder.h"
#include "fixtures/TestEnv.h"
#include "fixtures/netns/FileCapabilities.h"
#include "platform/AccountNames.h"
#include "platform/CDeviceServerLog.h"
#include "platform/PrivateGroup.h"
#include "platform/TerminalText.h"

namespace {

using eStanding = sProgramFile::eStanding;
using eWho = sPathChanger::eWho;
using eName = sRightsUser::eName;

constexpr const char* kInitialUidMap = "         0          0 4294967295\n";
constexpr uid_t kNobody = 65534;
constexpr uid_t kDaemon = 1;   // gid 1 too, where Debian has it

// A program file standing so at `path`.
sProgramFile At(eStanding standing, const std::string& path, sPathChanger changer = {})
{
    sProgramFile program;
    program.standing = standing;
    program.path = path;
    program.changer = changer;
    return program;
}

// The user bob, whose private group is "bob".
const sRightsUser kBob{"bob", eName::Login, "bob"};
// A directory's user: not listed, his name found by look-up alone.
const sRightsUser kDir1{"dir1", eName::LookedUp, ""};

// The commands that hand the file at the quoted `path` over, root's and
// open to `group` alone, in a folder made from the quoted `pattern`, with
// the group alternative, as root types them.
std::string HandOver(const std::string& group, const std::string& path, const std::string& pattern)
{
    return "as root, run: d=$(mktemp -d " + pattern + ") && install -o root -g " + group + " -m 0750 " + path +
           " \"$d/Halvex\" && setcap cap_net_raw+ep \"$d/Halvex\" && mv \"$d/Halvex\" " + path +
           " && rmdir \"$d\" (to let a group of users use it instead, root keeping the file: chgrp GROUP " + path +
           " && chmod 0750 " + path + " && setcap cap_net_raw+ep " + path + ")";
}

// How root puts a user known by his number alone in a group.
constexpr const char* kNoNameToAdd = "put him in it: he has no name for gpasswd -a";

// How root makes a group that holds `user` alone: gpasswd given his name,
// or `addHim`.
std::string GroupSteps(const std::string& user, const std::string& addHim = "")
{
    return "as root, make a group that holds him alone (groupadd GROUP, then " +
           (addHim.empty() ? "gpasswd -a " + user + " GROUP" : addHim) + ")";
}

// What a user without a private group is told: how root makes one, and the
// group form to run with its name, nothing runnable as it stands.
std::string NoGroupOfHisOwn(const std::string& user, const std::string& path, const std::string& addHim = "")
{
    return user + " has no group of his own (one that holds him alone and is no other user's primary group), so no "
                  "command names one: " + GroupSteps(user, addHim) + ", then run, with its name in place of GROUP: "
                  "chgrp GROUP " + path + " && chmod 0750 " + path + " && setcap cap_net_raw+ep " + path;
}

// What a user with a login name but no group of his own is told: one line
// for root that makes him `group`, a system group, and gives it the file at
// the quoted `path`; gpasswd given his name, or `word` for it.
std::string MadeHimAGroup(const std::string& user, const std::string& group, const std::string& path,
                          const std::string& word = "")
{
    return user + " has no group of his own (one that holds him alone and is no other user's primary group), so root "
                  "makes him one, a system group, and gives it the file: as root, run: groupadd -r " + group +
           " && gpasswd -a " + (word.empty() ? user : word) + " " + group + " && chgrp " + group + " " + path +
           " && chmod 0750 " + path + " && setcap cap_net_raw+ep " + path;
}

constexpr const char* kInstead = "; for a user's own build, run sudo scripts/run; for other users, install a copy in "
                                 "a folder only root can write, as the README shows";

// What to do instead, for a user without a private group: the group
// steps, then scripts/run given that group.
std::string InsteadWithoutGroup(const std::string& user, const std::string& addHim = "")
{
    return "; for a user's own build, " + GroupSteps(user, addHim) + ", then, as him, run sudo scripts/run --group "
           "GROUP, with its name in place of GROUP; for other users, install a copy in a folder only root can write, as the "
           "README shows";
}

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
        sRightsUser user;
        std::string mend;
    } kCases[] = {
        {"its own file", At(eStanding::Own, "/opt/zem/bin/Halvex"), kBob,
         HandOver("bob", "'/opt/zem/bin/Halvex'", "'/opt/zem/bin/.Halvex.XXXXXX'")},
        {"a path with a space and a quote", At(eStanding::Own, "/opt/bob's build/Halvex"), kBob,
         HandOver("bob", "'/opt/bob'\\''s build/Halvex'", "'/opt/bob'\\''s build/.Halvex.XXXXXX'")},
        {"in the root folder", At(eStanding::Own, "/Halvex"), kBob, HandOver("bob", "'/Halvex'", "'/.Halvex.XXXXXX'")},
        {"a group name the shell would read", At(eStanding::Own, "/opt/Halvex"), {"ab", eName::Login, "a b$(x)"},
         HandOver("'a b$(x)'", "'/opt/Halvex'", "'/opt/.Halvex.XXXXXX'")},
        {"a private group that is not named after him", At(eStanding::Own, "/opt/Halvex"), {"bob", eName::Login, "lab-7"},
         HandOver("lab-7", "'/opt/Halvex'", "'/opt/.Halvex.XXXXXX'")},
        {"no group of his own", At(eStanding::Own, "/opt/bob's/Halvex"), {"bob", eName::Login, "", 4242},
         MadeHimAGroup("bob", "halvex-bob", "'/opt/bob'\\''s/Halvex'")},
        {"a private group whose name a terminal acts on", At(eStanding::Own, "/opt/Halvex"),
         {"bob", eName::Login, "bob\x1b[2J", 4242}, MadeHimAGroup("bob", "halvex-bob", "'/opt/Halvex'")},
        // groupadd would not take halvex-Bob.S as it stands: the group is named after his uid.
        {"no group of his own, a name groupadd would not take", At(eStanding::Own, "/opt/Halvex"),
         {"Bob.S", eName::Login, "", 4243}, MadeHimAGroup("Bob.S", "halvex-u4243", "'/opt/Halvex'")},
        {"no group of his own, a name the shell would read", At(eStanding::Own, "/opt/Halvex"),
         {"b$(x)", eName::Login, "", 4244},
         MadeHimAGroup("b$(x)", "halvex-u4244", "'/opt/Halvex'", "'b$(x)'")},
        // Named by his number, "4242", another user of that name would get it.
        {"a user without a name", At(eStanding::Own, "/opt/Halvex"), {"4242", eName::Number, ""},
         NoGroupOfHisOwn("the user with uid 4242", "'/opt/Halvex'", kNoNameToAdd)},
        {"a user without a name, a group named all the same", At(eStanding::Own, "/opt/Halvex"),
         {"4242", eName::Number, "4242"}, NoGroupOfHisOwn("the user with uid 4242", "'/opt/Halvex'", kNoNameToAdd)},
        {"a directory's user, found by look-up", At(eStanding::Own, "/opt/Halvex"), kDir1,
         NoGroupOfHisOwn("dir1", "'/opt/Halvex'")},
        // A name shown proves nothing: no group goes with it.
        {"a name found by look-up, a group named all the same", At(eStanding::Own, "/opt/Halvex"),
         {"dir1", eName::LookedUp, "dir1"}, NoGroupOfHisOwn("dir1", "'/opt/Halvex'")},
        {"a name found by look-up that the shell would read", At(eStanding::Own, "/opt/Halvex"),
         {"dir 1$(x)", eName::LookedUp, ""},
         NoGroupOfHisOwn("dir 1$(x)", "'/opt/Halvex'", "gpasswd -a 'dir 1$(x)' GROUP")},
        {"a folder every user may write", At(eStanding::Own, "/srv/drop/Halvex", {eWho::EveryUser, "/srv/drop"}),
         kBob,
         "no command is given for it: /srv/drop can be changed by every user, and so made to name another program "
         "before a command for root runs" + std::string(kInstead)},
        {"a folder every user may write, a user without a group of his own", At(eStanding::Own, "/srv/drop/Halvex",
         {eWho::EveryUser, "/srv/drop"}), {"bob", eName::Login, "", 4242},
         "no command is given for it: /srv/drop can be changed by every user, and so made to name another program "
         "before a command for root runs; for a user's own build, as him, run: sudo groupadd -r halvex-bob && sudo "
         "gpasswd -a bob halvex-bob && sudo scripts/run --group halvex-bob; for other users, install a copy in a "
         "folder only root can write, as the README shows"},
        {"a folder every user may write, a directory's user", At(eStanding::Own, "/srv/drop/Halvex",
         {eWho::EveryUser, "/srv/drop"}), kDir1,
         "no command is given for it: /srv/drop can be changed by every user, and so made to name another program "
         "before a command for root runs" + InsteadWithoutGroup("dir1")},
        {"a folder every user may write, a user without a name", At(eStanding::Own, "/srv/drop/Halvex",
         {eWho::EveryUser, "/srv/drop"}), {"4242", eName::Number, ""},
         "no command is given for it: /srv/drop can be changed by every user, and so made to name another program "
         "before a command for root runs" + InsteadWithoutGroup("the user with uid 4242", kNoNameToAdd)},
        // What to do instead would name him, and is not said.
        {"a folder every user may write, a looked-up name a terminal acts on", At(eStanding::Own,
         "/srv/drop/Halvex", {eWho::EveryUser, "/srv/drop"}), {"dir\x1b[2J", eName::LookedUp, ""},
         "no command is given for it: the user's name holds characters a terminal may act on (shown escaped: "
         "dir\\x1b[2J)"},
        {"a folder an ACL lets others write", At(eStanding::Own, "/srv/lab/Halvex", {eWho::Acl, "/srv/lab"}), kBob,
         "no command is given for it: /srv/lab can be changed by users an ACL on it names, and so made to name "
         "another program before a command for root runs" + std::string(kInstead)},
        {"a folder on its path no folder now", At(eStanding::Own, "/srv/lab/Halvex", {eWho::Link, "/srv/lab"}), kBob,
         "no command is given for it: /srv/lab is not a folder (a symbolic link, say) and may lead anywhere" +
             std::string(kInstead)},
        {"a user name a terminal acts on", At(eStanding::Own, "/opt/Halvex"), {"bob\x1b]0;x\x07", eName::Login, "bob"},
         "no command is given for it: the user's name holds characters a terminal may act on (shown escaped: "
         "bob\\x1b]0;x\\x07)"},
        {"started through the loader", At(eStanding::StartedThrough, "/usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2"),
         kBob,
         "no command is given for it: it was started through /usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2, which "
         "loaded it, and a file's raw-frame rights serve only a start of that file itself; start the Halvex file "
         "directly"},
        {"removed since the start", At(eStanding::Removed, "/opt/zem/bin/Halvex"), kBob,
         "no command is given for it: the file it runs was removed since it started (it was /opt/zem/bin/Halvex); "
         "start Halvex again from its file"},
        {"replaced since the start", At(eStanding::Replaced, "/opt/zem/bin/Halvex"), kBob,
         "no command is given for it: /opt/zem/bin/Halvex names another file than the one it runs (replaced since it "
         "started); start Halvex again from its file"},
        {"in a user namespace of its own", At(eStanding::InUserNamespace, "/opt/zem/bin/Halvex"), kBob,
         "no command is given for it: it runs in a user namespace of its own, where a path or a user may name "
         "another one than it names for root outside; start Halvex outside it"},
        {"no path", At(eStanding::Unnamed, ""), kBob, "no command is given for it: the file it runs cannot be named"},
        {"a path a terminal acts on", At(eStanding::Unnamed, "/opt/\nHalvex"), kBob,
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
    // A root folder, 0755, in the temporary folder (sticky, open to all):
    // the case cannot be set up where that is judged changeable, and the
    // judge is then at fault.
    ASSERT_EQ(WhoElseCanChange(probe).who, eWho::Nobody) << "a root file, 0644, in a root folder, 0755, in "
                                                         << std::filesystem::temp_directory_path()
                                                         << " is judged changeable by a user other than root";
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
             return HandOver("bob", QuoteForShell(file), QuoteForShell(inner + "/.Halvex.XXXXXX"));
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
        const std::string mend = RootMend(ProgramFileAt(file, c.uidMap), kBob);
        EXPECT_EQ(mend, c.mend(inner, file));
        EXPECT_FALSE(NeedsTerminalEscape(mend));
    }
    std::filesystem::remove_all(outer);
}

// The user the pasted commands are for: Debian's daemon, whose group
// "daemon" holds him alone (no member listed, no other user's primary
// group). Empty where he is so; else why the case cannot be set up.
std::string WhyDaemonHasNoPrivateGroup(sRightsUser& daemon)
{
    const sAccounts accounts = ReadAccounts();
    daemon = RightsUserOf(kDaemon, accounts);
    const passwd* entry = ::getpwuid(kDaemon);
    if (daemon.from != eName::Login || entry == nullptr || entry->pw_gid != kDaemon || daemon.privateGroup != GroupName(kDaemon)) {
        return "user 1 (daemon) has no private group of gid 1 in this system's account databases";
    }
    return {};
}

// The raw-frame right, and nothing more, permitted and effective in the
// file's capability attribute (little-endian: the magic and its flags, then
// the permitted set's low word).
bool CarriesTheRawFrameRight(const std::string& path)
{
    std::array<unsigned char, 24> raw{};
    const ssize_t size = ::getxattr(path.c_str(), "security.capability", raw.data(), raw.size());
    if (size < 8) {
        return false;
    }
    const auto word = [&](size_t at) {
        return std::uint32_t{raw[at]} | std::uint32_t{raw[at + 1]} << 8 | std::uint32_t{raw[at + 2]} << 16 |
               std::uint32_t{raw[at + 3]} << 24;
    };
    constexpr std::uint32_t kEffective = 0x1;
    constexpr std::uint32_t kNetRaw = 1u << 13;
    return (word(0) & kEffective) != 0 && word(4) == kNetRaw;
}

// Runs `act` in a child process acting as `user` and `group` alone; its
// exit code, or -1 where it could not act as him.
int AsUser(uid_t user, gid_t group, const std::function<int()>& act)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(group, group, group) != 0 ||
            ::setresuid(user, user, user) != 0) {
            ::_exit(255);
        }
        ::_exit(act());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// One who keeps trying, as `user`, to write anything in `folder`: every
// entry there (and in each folder there that is not his), opened for
// writing and written; new names made; the file renamed away, and his own
// file, in `planted`, renamed to its name. Each time he could write or make
// something, a byte on `told`. Never returns.
[[noreturn]] void KeepTrying(uid_t user, gid_t group, const std::string& folder, const std::string& file,
                             const std::string& planted, int told)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(group, group, group) != 0 || ::setresuid(user, user, user) != 0) {
        ::_exit(1);
    }
    const std::string plantedFile = planted + "/Halvex";
    const auto tryWriting = [&](const std::string& path) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            (void)!::pwrite(fd, "EVIL", 4, 0);
            ::close(fd);
            (void)!::write(told, "w", 1);
        }
    };
    const auto scan = [&](const std::string& at, const auto& self, int depth) -> void {
        DIR* entries = ::opendir(at.c_str());
        if (entries == nullptr) {
            return;
        }
        while (const dirent* entry = ::readdir(entries)) {
            const std::string name = entry->d_name;
            const std::string path = at + "/" + name;
            if (name == "." || name == ".." || path == planted) {
                continue;
            }
            tryWriting(path);
            if (depth == 0) {
                self(path, self, 1);
            }
        }
        ::closedir(entries);
    };
    for (int round = 0;; ++round) {
        scan(folder, scan, 0);
        for (const std::string& name : {file + ".new", folder + "/.Halvex.new", folder + "/x" + std::to_string(round)}) {
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0777);
            if (fd >= 0) {
                ::close(fd);
                (void)!::write(told, "c", 1);
            }
        }
        if (::rename(file.c_str(), (folder + "/moved").c_str()) == 0 || ::rename(plantedFile.c_str(), file.c_str()) == 0) {
            (void)!::write(told, "r", 1);
        }
    }
}

// Pasted as root while the user it is for, and another one, keep trying to
// write anything in its folder, to rename the file and to put another file
// at its name, the commands leave them no moment: the file ends root's,
// open to the user's private group alone (0750), with the rights on the
// very bytes root meant, and the user may neither write it nor open it for
// a shared mapping.
TEST(HalvexRightsTexts, PastedCommandsHandTheFileOverWhereNoOtherUserCanTouchIt)
{
    if (::geteuid() != 0) {
        HALVEX_SKIP_OR_FAIL("needs root, to run the commands and to act as other users");
    }
    sRightsUser daemon;
    if (const std::string why = WhyDaemonHasNoPrivateGroup(daemon); !why.empty()) {
        HALVEX_SKIP_OR_FAIL(why);
    }
    // A quote and a blank in the folder's name: the commands take it as one word.
    TempFolder top("halvex it's", netns::FolderKeepingFileCapabilities());
    ASSERT_TRUE(top.Ok());
    ASSERT_EQ(::chmod(top.Path().c_str(), 0755), 0);
    const std::string file = top.Path() + "/Halvex";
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
    ASSERT_EQ(program.changer.who, eWho::Nobody) << "a root file in a root folder, 0755, in "
                                                 << netns::FolderKeepingFileCapabilities()
                                                 << " is judged changeable by a user other than root";
    const std::string commands = netns::CommandsIn(RootMend(program, daemon));
    ASSERT_FALSE(commands.empty()) << RootMend(program, daemon);

    std::array<int, 2> told{};
    ASSERT_EQ(::pipe2(told.data(), O_CLOEXEC | O_NONBLOCK), 0);
    std::vector<std::string> expectedLeft{"Halvex"};
    std::vector<pid_t> trying;
    const std::vector<std::pair<uid_t, gid_t>> others{{kDaemon, kDaemon}, {kNobody, kNobody}};
    for (const auto& [user, group] : others) {
        const std::string planted = top.Path() + "/planted-" + std::to_string(user);   // his own folder and file
        ASSERT_TRUE(std::filesystem::create_directory(planted));
        ASSERT_TRUE(std::ofstream(planted + "/Halvex") << "another program");
        ASSERT_EQ(::chown(planted.c_str(), user, group), 0);
        ASSERT_EQ(::chown((planted + "/Halvex").c_str(), user, group), 0);
        expectedLeft.push_back("planted-" + std::to_string(user));
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            KeepTrying(user, group, top.Path(), file, planted, told[1]);
        }
        trying.push_back(pid);
    }
    ::close(told[1]);
    const int pasted = netns::RunCommand({"/bin/sh", "-c", commands});
    for (const pid_t pid : trying) {
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status)) << "user " << pid << " could not be acted as";
    }
    std::array<char, 64> got{};
    const ssize_t wrote = ::read(told[0], got.data(), got.size());
    ::close(told[0]);
    EXPECT_LE(wrote, 0) << "a user wrote, made or renamed something in the folder: "
                        << std::string(got.data(), static_cast<size_t>(std::max<ssize_t>(wrote, 0)));
    ASSERT_EQ(pasted, 0) << commands;

    struct stat st {};
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, kDaemon);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    EXPECT_TRUE(Contents(file) == original) << "the file's bytes are not the ones root meant";
    EXPECT_TRUE(CarriesTheRawFrameRight(file)) << "the file does not carry the raw-frame right alone";
    // He may run it, and neither write it nor open it for a shared mapping.
    EXPECT_EQ(AsUser(kDaemon, kDaemon, [&] {
                  const bool writes = ::open(file.c_str(), O_WRONLY | O_CLOEXEC) >= 0;
                  const bool maps = ::open(file.c_str(), O_RDWR | O_CLOEXEC) >= 0;
                  return (::access(file.c_str(), X_OK) == 0 ? 0 : 1) | (writes ? 2 : 0) | (maps ? 4 : 0);
              }),
              0);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(top.Path())) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    std::sort(expectedLeft.begin(), expectedLeft.end());
    EXPECT_EQ(left, expectedLeft) << "something was left behind, or moved";
}

// Why the file must be root's: its owner, writing through a shared mapping,
// puts other bytes in it and it keeps its rights (a write(2) would clear
// them).
TEST(HalvexRightsTexts, AnOwnersWriteThroughASharedMappingKeepsTheRights)
{
    if (::geteuid() != 0) {
        HALVEX_SKIP_OR_FAIL("needs root, to give a file its rights and to act as its owner");
    }
    TempFolder top("halvex-mapped", netns::FolderKeepingFileCapabilities());
    ASSERT_TRUE(top.Ok());
    ASSERT_EQ(::chmod(top.Path().c_str(), 0755), 0);
    for (const bool mapped : {true, false}) {
        SCOPED_TRACE(mapped ? "through a shared mapping" : "with write(2)");
        const std::string file = top.Path() + "/Halvex";
        ASSERT_TRUE(std::ofstream(file, std::ios::binary) << std::string(4096, 'p'));
        ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chmod(file.c_str(), 0700), 0);
        std::string whyNot;
        if (!netns::SetRawFrameRights(file, true, whyNot)) {
            HALVEX_SKIP_OR_FAIL(whyNot);
        }
        ASSERT_TRUE(CarriesTheRawFrameRight(file));
        ASSERT_EQ(AsUser(kNobody, kNobody, [&] {
                      const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
                      if (fd < 0) {
                          return 1;
                      }
                      bool ok = true;
                      if (mapped) {
                          void* pages = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
                          ok = pages != MAP_FAILED;
                          if (ok) {
                              std::memcpy(pages, "EVIL", 4);
                              ok = ::msync(pages, 4096, MS_SYNC) == 0 && ::munmap(pages, 4096) == 0;
                          }
                      } else {
                          ok = ::pwrite(fd, "EVIL", 4, 0) == 4;
                      }
                      ::close(fd);
                      return ok ? 0 : 2;
                  }),
                  0);
        EXPECT_TRUE(Contents(file).starts_with("EVIL"));
        EXPECT_EQ(CarriesTheRawFrameRight(file), mapped);
        std::filesystem::remove(file);
    }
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
    const std::string mend = RootMend(At(eStanding::Own, file), kBob);
    const std::string lead = "root keeping the file: ";
    const size_t from = mend.find(lead);
    ASSERT_NE(from, std::string::npos) << mend;
    ASSERT_TRUE(mend.ends_with(")")) << mend;
    const std::string alternative = mend.substr(from + lead.size(), mend.size() - 1 - from - lead.size());

    (void)ShellSays("cd " + QuoteForShell(top.Path()) + " && " + alternative + " 2>/dev/null");
    EXPECT_EQ(Contents(file), "the program") << alternative;
}

// The line for a user with a login name and no group of his own (one of
// the test's own, in an /etc of its own), pasted as printed by root, makes
// him a system group and gives it the file: root's, that group's, 0750,
// with the rights.
TEST(HalvexRightsTexts, TheLineThatMakesHimAGroupPastesAsPrinted)
{
    if (::geteuid() != 0) {
        HALVEX_SKIP_OR_FAIL("needs root, to run the line and an /etc of the test's own");
    }
    TempFolder top("halvex-made-group", netns::FolderKeepingFileCapabilities());
    ASSERT_TRUE(top.Ok());
    ASSERT_EQ(::chmod(top.Path().c_str(), 0755), 0);
    const std::string file = top.Path() + "/Halvex";
    ASSERT_TRUE(std::ofstream(file) << "the program");
    ASSERT_EQ(::chmod(file.c_str(), 0755), 0);
    std::string whyNot;
    if (!netns::SetRawFrameRights(file, false, whyNot)) {
        HALVEX_SKIP_OR_FAIL(whyNot);
    }
    OverlaidEtc etc(top.Path());
    ASSERT_TRUE(etc.Ok());
    const std::string user = "paste" + std::to_string(::getpid());
    ASSERT_TRUE(etc.Append("passwd", user + ":x:71950:71950::/nonexistent:/usr/sbin/nologin\n"));

    const std::string commands = netns::CommandsIn(RootMend(At(eStanding::Own, file), {user, eName::Login, "", 71950}));
    ASSERT_TRUE(commands.starts_with("groupadd -r halvex-" + user + " && ")) << commands;
    const int pasted = netns::RunCommand(etc.Wrap({"/bin/sh", "-c", commands}));
    ASSERT_NE(pasted, 125) << "the /etc overlay could not be mounted";
    ASSERT_EQ(pasted, 0) << commands;
    std::istringstream groups(etc.Read("group"));
    std::optional<gid_t> made;
    for (std::string line; std::getline(groups, line);) {
        const std::string lead = "halvex-" + user + ":x:";
        if (line.starts_with(lead) && line.ends_with(":" + user)) {
            made = gid_t(std::stoul(line.substr(lead.size())));
        }
    }
    ASSERT_TRUE(made.has_value()) << etc.Read("group");
    EXPECT_LT(*made, 1000u);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, *made);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    EXPECT_TRUE(CarriesTheRawFrameRight(file));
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
        {"served", eRawFrameRightsVerdict::Served, {file(0, 0), kBob, "root", "root"}, ""},
        {"root's copy", eRawFrameRightsVerdict::NotTheUsersFile, {file(0, 0), kBob, "root", "root"},
         refused + " holds the raw-frame rights, which serve only its owner (root) and the members of its group "
                   "(root), and bob is neither; " + commands},
        {"another user's copy", eRawFrameRightsVerdict::NotTheUsersFile,
         {file(kNobody, kNobody, {eWho::Owner, "/opt/zem/bin/Halvex", kNobody}), kBob, other, "alices"},
         refused + " holds the raw-frame rights, which serve only its owner (" + other +
             ") and the members of its group (alices), and bob is neither; it is " + other +
             "'s copy, and giving it to bob would take it from " + other +
             ": for both, install one copy each in a folder only root can write, or one copy for a group of both; "
             "no command is given for it: /opt/zem/bin/Halvex can be changed by its owner, " + other +
             ", and so made to name another program before a command for root runs"},
        {"a group's copy", eRawFrameRightsVerdict::NotTheUsersFile, {file(0, 4242), kBob, "root", "netops"},
         refused + " holds the raw-frame rights, which serve only its owner (root) and the members of its group "
                   "(netops), and bob is neither; it is the copy of the members of netops, and giving it to bob "
                   "would take it from them: for both, install one copy each in a folder only root can write, or "
                   "one copy for a group of both; " + commands},
        {"a group's copy, the user without a group of his own", eRawFrameRightsVerdict::NotTheUsersFile,
         {file(0, 4242), {"bob", eName::Login, ""}, "root", "netops"},
         refused + " holds the raw-frame rights, which serve only its owner (root) and the members of its group "
                   "(netops), and bob is neither; it is the copy of the members of netops, and giving it to bob "
                   "would take it from them: for both, install one copy each in a folder only root can write, or "
                   "one copy for a group of both; " + MadeHimAGroup("bob", "halvex-bob", "'/opt/zem/bin/Halvex'")},
        {"a user without a name", eRawFrameRightsVerdict::NotTheUsersFile,
         {file(0, 0), {"4242", eName::Number, ""}, "root", "root"},
         refused + " holds the raw-frame rights, which serve only its owner (root) and the members of its group "
                   "(root), and the user with uid 4242 is neither; " +
             NoGroupOfHisOwn("the user with uid 4242", "'/opt/zem/bin/Halvex'", kNoNameToAdd)},
        {"a directory's user, outside the file's group", eRawFrameRightsVerdict::NotTheUsersFile,
         {file(0, 0), kDir1, "root", "root"},
         refused + " holds the raw-frame rights, which serve only its owner (root) and the members of its group "
                   "(root), and dir1 is neither; " + NoGroupOfHisOwn("dir1", "'/opt/zem/bin/Halvex'")},
        {"names a terminal acts on", eRawFrameRightsVerdict::NotTheUsersFile,
         {file(0, 4242), {"bob\u202e", eName::Login, "bob"}, "root", "net\x9bops"},
         refused + " holds the raw-frame rights, which serve only its owner (root) and the members of its group "
                   "(net\\x9bops), and bob\\u202e is neither; it is the copy of the members of net\\x9bops, and "
                   "giving it to bob\\u202e would take it from them: for both, install one copy each in a folder only "
                   "root can write, or one copy for a group of both; no command is given for it: the user's name holds characters a terminal may "
                   "act on (shown escaped: bob\\u202e)"},
        {"changed since the start", eRawFrameRightsVerdict::FileChangedSinceStart,
         {file(0, 0), kBob, "root", "root"},
         refused + " no longer carries the raw-frame rights it was started with (a chown, chgrp or setcap took them "
                   "away since); " + commands},
        {"unknown", eRawFrameRightsVerdict::Unknown, {file(0, 0), kBob, "root", "root"},
         "Halvex refuses to serve: it cannot tell whether bob may use the raw-frame rights it holds: its "
         "capabilities or the file it runs (/opt/zem/bin/Halvex) could not be read"},
        {"unknown, a path a terminal acts on", eRawFrameRightsVerdict::Unknown,
         {At(eStanding::Unnamed, "/opt/\x1b[8mHalvex"), kBob, "root", "root"},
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
    constexpr uid_t kBobsUid = 1000;
    constexpr gid_t kStaff = 50;
    const auto file = [](mode_t mode, uid_t owner, gid_t group) {
        sProgramFile program = At(eStanding::Own, "/opt/zem/bin/Halvex");
        program.known = true;
        program.owner = owner;
        program.group = group;
        program.mode = S_IFREG | mode;
        return program;
    };
    const std::string mend = RootMend(file(0755, 0, 0), kBob);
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
        {"setuid root", {kBobsUid, 0, kBobsUid, kBobsUid}, file(04755, 0, 0),
         "Halvex: Halvex must not run setuid or setgid (/opt/zem/bin/Halvex is setuid root)" + whole},
        {"setgid staff", {kBobsUid, kBobsUid, kBobsUid, kStaff}, file(02755, 0, kStaff),
         "Halvex: Halvex must not run setuid or setgid (/opt/zem/bin/Halvex is setgid staff)" + whole},
        {"setuid root and setgid staff", {kBobsUid, 0, kBobsUid, kStaff}, file(06755, 0, kStaff),
         "Halvex: Halvex must not run setuid or setgid (/opt/zem/bin/Halvex is setuid root and setgid staff)" +
             whole},
        {"a setgid caller, the file without bits", {kBobsUid, kBobsUid, kBobsUid, kStaff}, file(0755, 0, 0),
         caller + "group, and /opt/zem/bin/Halvex is not setgid" + startInstead},
        {"a setuid caller, the file without bits", {kBobsUid, 0, kBobsUid, kBobsUid}, file(0755, 0, 0),
         caller + "user, and /opt/zem/bin/Halvex is not setuid" + startInstead},
        {"a setgid bit the group may not run by", {kBobsUid, kBobsUid, kBobsUid, kStaff}, file(02745, 0, kStaff),
         caller + "group, and /opt/zem/bin/Halvex is not setgid" + startInstead},
        {"setuid root, its caller changed the group too", {kBobsUid, 0, kBobsUid, kStaff}, file(04755, 0, 0),
         caller + "group, and /opt/zem/bin/Halvex is not setgid" + startInstead},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const sRightsNames names{c.program, kBob, c.program.owner == 0 ? "root" : "bob",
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
        EXPECT_EQ(SetIdRefusal({kBobsUid, 0, kBobsUid, kBobsUid}, {program, kBob, "root", "root"}),
                  "Halvex: Halvex must not run setuid or setgid (/opt/zem/bin/Halvex is setuid root); it takes file "
                  "capabilities instead, which serve only the file's owner and the members of its group; " +
                      RootMend(program, kBob));
    }
    // A user known by his number alone is told so, never by a bare number.
    EXPECT_EQ(SetIdRefusal({4242, 4242, 4242, kStaff}, {file(0755, 0, 0), {"4242", eName::Number, ""}, "root", "root"}),
              caller + "group, and /opt/zem/bin/Halvex is not setgid; start Halvex as the user with uid 4242 from a "
                       "program that keeps its user and group (ZEM and Quillon do)");
}

// The user a command names: his login name and private group, from the
// listing; else, not listed there (a directory's user) or not named alone
// in it, the name a look-up finds, with no group; else his number, which no
// command may name.
TEST(HalvexRightsTexts, TheUserIsNamedOnlyByANameOfHisOwn)
{
    constexpr uid_t kNoOne = 3999999999u;
    const passwd* root = ::getpwuid(0);
    ASSERT_NE(root, nullptr) << "no user of uid 0 in this system's user database";
    const std::string rootName = root->pw_name;
    ASSERT_EQ(::getpwuid(kNoOne), nullptr) << "this system names uid " << kNoOne;
    sAccounts listed;
    listed.users = {{"alice", 1000, 1000}, {"4242", 4243, 4243}, {"bob", 1001, 50}, {"carol", 1002, 50}};
    listed.groups = {{"alice", 1000, {}}, {"staff", 50, {}}};
    sAccounts rootElsewhere = listed;   // uid 0 listed under a name of its own, with his own group
    rootElsewhere.users.push_back({"admin", 0, 0});
    rootElsewhere.groups.push_back({"admins", 0, {}});
    sAccounts brokenOff = rootElsewhere;
    brokenOff.whole = false;
    const struct {
        const char* what;
        const sAccounts& accounts;
        uid_t uid;
        sRightsUser user;
    } kCases[] = {
        {"his private group", listed, 1000, {"alice", eName::Login, "alice"}},
        {"a shared primary group", listed, 1001, {"bob", eName::Login, ""}},
        {"not listed, found by look-up", listed, 0, {rootName, eName::LookedUp, ""}},
        {"not listed, not found", listed, kNoOne, {std::to_string(kNoOne), eName::Number, ""}},
        {"the listing first", rootElsewhere, 0, {"admin", eName::Login, "admins"}},
        {"a listing that broke off", brokenOff, 0, {rootName, eName::LookedUp, ""}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const sRightsUser user = RightsUserOf(c.uid, c.accounts);
        EXPECT_EQ(user.name, c.user.name);
        EXPECT_EQ(user.from, c.user.from);
        EXPECT_EQ(user.privateGroup, c.user.privateGroup);
    }
}

// A served start whose file carries the rights and is a user's says once
// that its owner can change it and keep them, with the mend that makes it
// root's where the path allows a command; the clients never take that line
// for a start's reason.
TEST(HalvexRightsTexts, AServedStartByAUsersFileWarnsWithTheMend)
{
    const std::string lead = "Halvex: warning: /opt/zem/bin/Halvex carries the raw-frame rights and is bob's, who can "
                             "change what it holds and keep them (a write through a shared mapping keeps them); a file "
                             "with the rights should be root's; ";
    const struct {
        const char* what;
        sProgramFile program;
        sRightsUser owner;
        std::string line;
    } kCases[] = {
        {"his own file", At(eStanding::Own, "/opt/zem/bin/Halvex", {eWho::Owner, "/opt/zem/bin/Halvex", 1000}), kBob,
         lead + "no command is given for it: /opt/zem/bin/Halvex can be changed by its owner, " + UserName(1000) +
             ", and so made to name another program before a command for root runs" + kInstead},
        {"a path only root can change", At(eStanding::Own, "/opt/zem/bin/Halvex"), kBob,
         lead + HandOver("bob", "'/opt/zem/bin/Halvex'", "'/opt/zem/bin/.Halvex.XXXXXX'")},
        {"an owner without a group of his own", At(eStanding::Own, "/opt/zem/bin/Halvex"), {"bob", eName::Login, ""},
         lead + MadeHimAGroup("bob", "halvex-bob", "'/opt/zem/bin/Halvex'")},
        {"removed since the start", At(eStanding::Removed, "/opt/zem/bin/Halvex"), kBob,
         lead + "no command is given for it: the file it runs was removed since it started (it was "
                "/opt/zem/bin/Halvex); start Halvex again from its file"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string line = OwnedFileWarning(c.program, c.owner);
        EXPECT_EQ(line, c.line);
        EXPECT_FALSE(NeedsTerminalEscape(line));
        // Said by a start that serves, or one that failed later without a
        // reason of its own: never its reason. A reason said after it is.
        EXPECT_EQ(CDeviceServerLog::StartReason(line + "\n", false), std::nullopt);
        EXPECT_EQ(CDeviceServerLog::StartReason(line + "\n", true), std::nullopt);
        EXPECT_EQ(CDeviceServerLog::StartReason(line + "\nHalvex: started (pid 7) now\nHalvex: cannot drop\n", true),
                  "Halvex: cannot drop");
    }
}

// Halvex lacks the rights, and its file lies on a mount made nosuid (as
// /dev/shm is), where the kernel ignores file capabilities: rights given
// again, by the commands or by scripts/run, would serve no more than now.
// The line says so, naming the mount point, and gives no command, whatever
// the file's path would otherwise give; the clients show it as the server's
// reason. Where the user's home is on a mount made nosuid too, it is no
// place for the build, and the line says so instead of proposing it.
TEST(HalvexRightsTexts, OnANosuidMountNoRightsCanServeAndNoCommandIsGiven)
{
    const auto onNosuid = [](sProgramFile program, const std::string& mount, const std::string& home = {}) {
        program.onNosuidMount = true;
        program.nosuidMount = mount;
        program.nosuidHome = home;
        return program;
    };
    const std::string build = "/home/bob/zem/build/release/bin/Halvex";
    const std::string findmnt = " (findmnt -no OPTIONS --target FOLDER shows the options of the file system FOLDER "
                                "is on), and give it its rights there";
    const std::string then = ": the kernel ignores file capabilities there, so no rights given to it can serve; keep "
                             "the build in a folder on a file system not mounted nosuid, such as one in your home" +
                             findmnt;
    // His home folder, as shown, on a mount made nosuid too.
    const auto homeNosuid = [&findmnt](const std::string& home) {
        return ": the kernel ignores file capabilities there, so no rights given to it can serve; keep the build in "
               "a folder on a file system not mounted nosuid: your home folder, " +
               home +
               ", is on a file system mounted nosuid too, so it must be one on another file system, which an "
               "administrator may have to provide" +
               findmnt;
    };
    const struct {
        const char* what;
        sProgramFile program;
        sRightsUser user;
        std::string reason;
    } kCases[] = {
        {"his own build, linked to a folder in /dev/shm",
         onNosuid(At(eStanding::Own, build, {eWho::Owner, "/home/bob/zem/build/release/bin", 1000}), "/dev/shm"), kBob,
         "Halvex lacks the raw-frame rights: " + build + " is on the file system mounted at /dev/shm, which is mounted "
         "nosuid" + then},
        {"a path only root can change, for a user without a group of his own",
         onNosuid(At(eStanding::Own, "/tmp/zem/Halvex"), "/tmp"), {"bob", eName::Login, ""},
         "Halvex lacks the raw-frame rights: /tmp/zem/Halvex is on the file system mounted at /tmp, which is mounted "
         "nosuid" + then},
        {"its mount point not found", onNosuid(At(eStanding::Own, "/tmp/zem/Halvex"), ""), kBob,
         "Halvex lacks the raw-frame rights: /tmp/zem/Halvex is on a file system mounted nosuid" + then},
        {"a mount point and a path a terminal acts on",
         onNosuid(At(eStanding::Unnamed, "/mnt/\x1b[8m/Halvex"), "/mnt/\x1b[8m"), kBob,
         "Halvex lacks the raw-frame rights: /mnt/\\x1b[8m/Halvex is on the file system mounted at /mnt/\\x1b[8m, "
         "which is mounted nosuid" + then},
        {"removed since the start", onNosuid(At(eStanding::Removed, build), "/dev/shm"), kDir1,
         "Halvex lacks the raw-frame rights: " + build + " is on the file system mounted at /dev/shm, which is mounted "
         "nosuid" + then},
        {"his own build in his home, /home mounted nosuid",
         onNosuid(At(eStanding::Own, build, {eWho::Owner, "/home/bob/zem/build/release/bin", 1000}), "/home",
                  "/home/bob"),
         kBob,
         "Halvex lacks the raw-frame rights: " + build + " is on the file system mounted at /home, which is mounted "
         "nosuid" + homeNosuid("/home/bob")},
        {"in /dev/shm, his home on another mount made nosuid, named as a terminal acts on it",
         onNosuid(At(eStanding::Own, "/dev/shm/zem/Halvex"), "/dev/shm", "/home/\x1b[8m"), kBob,
         "Halvex lacks the raw-frame rights: /dev/shm/zem/Halvex is on the file system mounted at /dev/shm, which is "
         "mounted nosuid" + homeNosuid("/home/\\x1b[8m")},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // As the server words it: one interface found, none opened, the rights not held.
        const std::string reason = CHalvexApp::NoInterfaceReason(1, false, c.program, c.user);
        EXPECT_EQ(reason, c.reason);
        EXPECT_FALSE(NeedsTerminalEscape(reason));
        EXPECT_EQ(reason.find("scripts/run"), std::string::npos);
        EXPECT_EQ(reason.find("setcap"), std::string::npos);
        const std::string log = "09:00:00.000 " + std::string(CDeviceServerLog::kStartedLine) + " (pid 7) now\n" +
                                "09:00:00.100 " + std::string(CDeviceServerLog::kNoInterfaceLine) + reason + "\n";
        EXPECT_EQ(CDeviceServerLog::NoInterfaceReason(log), reason);
    }
    // The mount alone decides: the same file on a mount that is not nosuid
    // is given its commands.
    sProgramFile plain = At(eStanding::Own, "/tmp/zem/Halvex");
    plain.nosuidMount = "/tmp";
    EXPECT_EQ(LacksRightsReason(plain, kBob),
              "Halvex lacks the raw-frame rights; " + HandOver("bob", "'/tmp/zem/Halvex'", "'/tmp/zem/.Halvex.XXXXXX'"));
}

} // namespace
