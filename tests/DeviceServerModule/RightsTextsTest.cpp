// What the device server tells root to run: only its own file, at the path
// it still has, quoted so that a pasted command acts on that file alone;
// and refusals that give the whole mend.

#include "DeviceServerModule/RightsTexts.h"

#include <array>
#include <cstdio>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/CDeviceServerLog.h"

namespace {

using eStanding = sProgramFile::eStanding;

// A program file standing so at `path`.
sProgramFile At(eStanding standing, const std::string& path, const std::string& othersCanWrite = {})
{
    sProgramFile program;
    program.standing = standing;
    program.path = path;
    program.othersCanWrite = othersCanWrite;
    return program;
}

constexpr const char* kGroupInstead =
    " (to let a group of users use it instead: chgrp <group> and chmod 0750 in place of the chown and the chmod)";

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

// Commands name the program's own file only; any other start says why
// there is none, and names no command at all.
TEST(HalvexRightsTexts, CommandsNameOnlyTheProgramsOwnFileQuoted)
{
    const struct {
        const char* what;
        sProgramFile program;
        std::string user;
        std::string mend;
    } kCases[] = {
        {"its own file", At(eStanding::Own, "/opt/zem/bin/Halvex"), "bob",
         "as root, run: chown bob:root '/opt/zem/bin/Halvex' && chmod 0700 '/opt/zem/bin/Halvex' && setcap "
         "cap_net_raw,cap_net_admin+ep '/opt/zem/bin/Halvex'" + std::string(kGroupInstead)},
        {"a path with a space and a quote", At(eStanding::Own, "/home/bob/bob's build/Halvex"), "bob",
         "as root, run: chown bob:root '/home/bob/bob'\\''s build/Halvex' && chmod 0700 '/home/bob/bob'\\''s "
         "build/Halvex' && setcap cap_net_raw,cap_net_admin+ep '/home/bob/bob'\\''s build/Halvex'" +
             std::string(kGroupInstead)},
        {"a user name the shell would read", At(eStanding::Own, "/opt/Halvex"), "a b$(x)",
         "as root, run: chown 'a b$(x):root' '/opt/Halvex' && chmod 0700 '/opt/Halvex' && setcap "
         "cap_net_raw,cap_net_admin+ep '/opt/Halvex'" + std::string(kGroupInstead)},
        {"in a folder others can write", At(eStanding::Own, "/home/bob/build/Halvex", "/home/bob/build"), "bob",
         "as root, run: chown bob:root '/home/bob/build/Halvex' && chmod 0700 '/home/bob/build/Halvex' && setcap "
         "cap_net_raw,cap_net_admin+ep '/home/bob/build/Halvex'" + std::string(kGroupInstead) +
             "; beware: users other than root can write /home/bob/build, and so put another program at that path "
             "before these run: for other users, install a copy in a folder only root can write"},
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
        {"no path", At(eStanding::Unnamed, "/opt/\nHalvex"), "bob",
         "no command is given for it: the file it runs cannot be named"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RootMend(c.program, c.user), c.mend);
        EXPECT_EQ(LacksRightsReason(c.program, c.user), "Halvex lacks the raw-frame rights; " + c.mend);
    }
}

// Each refusal gives the rule and the mend that leaves a file the user is
// served by; setcap comes after the chown or chgrp, which would clear it.
TEST(HalvexRightsTexts, ARefusalSaysTheRuleAndItsMend)
{
    const sRightsNames names{At(eStanding::Own, "/opt/zem/bin/Halvex"), "bob", "root", "netops"};
    const std::string mend = RootMend(names.program, "bob");
    const struct {
        eRawFrameRightsVerdict verdict;
        std::string line;
    } kCases[] = {
        {eRawFrameRightsVerdict::Served, ""},
        {eRawFrameRightsVerdict::NotTheUsersFile,
         "Halvex refuses to serve: /opt/zem/bin/Halvex holds the raw-frame rights, which serve only its owner (root) "
         "and the members of its group (netops), and bob is neither; " + mend},
        {eRawFrameRightsVerdict::FileChangedSinceStart,
         "Halvex refuses to serve: /opt/zem/bin/Halvex no longer carries the raw-frame rights it was started with (a "
         "chown, chgrp or setcap took them away since); " + mend},
        {eRawFrameRightsVerdict::Unknown,
         "Halvex refuses to serve: it cannot tell whether bob may use the raw-frame rights it holds: its "
         "capabilities or the file it runs (/opt/zem/bin/Halvex) could not be read"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.line);
        const std::string line = RightsRefusal(c.verdict, names);
        EXPECT_EQ(line, c.line);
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
                              "members of its group, and the chown and chmod below take the setuid and setgid bits "
                              "off; " + mend;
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
    // A file that may not be named gets no command, and no word of one.
    sProgramFile removed = file(04755, 0, 0);
    removed.standing = eStanding::Removed;
    EXPECT_EQ(SetIdRefusal({kBob, 0, kBob, kBob}, {removed, "bob", "root", "root"}),
              "Halvex: Halvex must not run setuid or setgid (/opt/zem/bin/Halvex is setuid root); it takes file "
              "capabilities instead, which serve only the file's owner and the members of its group; " +
                  RootMend(removed, "bob"));
}

} // namespace
