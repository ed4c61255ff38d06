#include "DeviceServerModule/RightsTexts.h"

#include <algorithm>
#include <filesystem>

#include <sys/stat.h>

#include "platform/AccountNames.h"
#include "platform/CDeviceServerLog.h"
#include "platform/TerminalText.h"

namespace {

using eName = sRightsUser::eName;

constexpr std::string_view kGrant = "setcap cap_net_raw+ep ";

std::string OrDefault(const std::string& name, const char* fallback)
{
    return name.empty() ? std::string(fallback) : name;
}

// A name or path as a text shows it: escaped where a terminal would act on it.
std::string Shown(const std::string& name, const char* fallback)
{
    return TerminalSafe(OrDefault(name, fallback));
}

// A word the shell takes as it stands needs no quotes (user names mostly).
std::string ShellWord(const std::string& word)
{
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_.:@%+=,-/").find(c) != std::string_view::npos;
    });
    return plain ? word : QuoteForShell(word);
}

// The user as a text names him: his name, escaped where a terminal would
// act on it, or his uid where no name names him (a bare number may be
// another user's name).
std::string Who(const sRightsUser& user, const char* fallback)
{
    if (user.name.empty()) {
        return fallback;
    }
    return user.from == eName::Number ? "the user with uid " + user.name : TerminalSafe(user.name);
}

// A group is his own only where the databases, read whole, show it holding
// him alone under a login name of his: a name merely looked up proves
// nothing, and a directory may give its gid to others unseen.
bool HasOwnGroup(const sRightsUser& user)
{
    return user.from == eName::Login && !user.privateGroup.empty() && !NeedsTerminalEscape(user.privateGroup);
}

// Only a login name gives commands to paste: a name found by look-up may
// find another user, and a number may be another user's name.
bool PastesAsPrinted(const sRightsUser& user)
{
    return user.from == eName::Login;
}

// The system group made to hold `user` alone, named as scripts/run names it.
std::string MadeGroup(const sRightsUser& user)
{
    return MadeGroupName(user.name, user.uid);
}

// The commands that make that group and put him in it, each prefixed with
// `as` (sudo, for him to type). groupadd -r takes a gid from the system
// range, which a directory service rarely gives out; where a group of that
// name is there already, groupadd fails and nothing after it runs.
std::string MakeGroup(const sRightsUser& user, const std::string& as)
{
    const std::string group = MadeGroup(user);
    return as + "groupadd -r " + group + " && " + as + "gpasswd -a " + ShellWord(user.name) + " " + group;
}

// How root makes a group, named GROUP, that holds `user` alone. gpasswd
// takes a name, which a user known by his number alone lacks.
std::string GroupSteps(const sRightsUser& user)
{
    const std::string add = user.from == eName::Number ? "then put him in it: he has no name for gpasswd -a"
                                                       : "then gpasswd -a " + ShellWord(user.name) + " GROUP";
    return "as root, make a group that holds him alone (groupadd GROUP, " + add + ")";
}

// What to do where no command may be given: a user's own build gets its
// rights through scripts/run, given a group made for him where he has none
// of his own.
std::string Instead(const sRightsUser& user)
{
    std::string own = "run sudo scripts/run";
    if (!HasOwnGroup(user)) {
        own = PastesAsPrinted(user) ? "as him, run: " + MakeGroup(user, "sudo ") + " && sudo scripts/run --group " +
                                          MadeGroup(user)
                                    : GroupSteps(user) +
                                          ", then, as him, run sudo scripts/run --group GROUP, with its name in place "
                                          "of GROUP";
    }
    return "; for a user's own build, " + own +
           "; for other users, install a copy in a folder only root can write, as the README shows";
}

// Why no command may name the running file for `user`; empty where one may.
// `sayInstead`: a path others can change is told what to do instead.
std::string WhyNoCommand(const sProgramFile& program, const sRightsUser& user, bool sayInstead)
{
    const std::string lead = "no command is given for it: ";
    const std::string path = TerminalSafe(program.path);
    switch (program.standing) {
    case sProgramFile::eStanding::Own:
        break;
    case sProgramFile::eStanding::StartedThrough:
        return lead + "it was started through " + path +
               ", which loaded it, and a file's raw-frame rights serve only a start of that file itself; start the "
               "Halvex file directly";
    case sProgramFile::eStanding::Removed:
        return lead + "the file it runs was removed since it started (it was " + path +
               "); start Halvex again from its file";
    case sProgramFile::eStanding::Replaced:
        return lead + path +
               " names another file than the one it runs (replaced since it started); start Halvex again from its "
               "file";
    case sProgramFile::eStanding::InUserNamespace:
        return lead +
               "it runs in a user namespace of its own, where a path or a user may name another one than it names "
               "for root outside; start Halvex outside it";
    case sProgramFile::eStanding::Unnamed:
        break;
    }
    if (NeedsTerminalEscape(program.path)) {
        return lead + "its path holds characters a terminal may act on (shown escaped: " + path + ")";
    }
    if (program.standing == sProgramFile::eStanding::Unnamed) {
        return lead + "the file it runs cannot be named";
    }
    // Before what is to be done instead, which names him.
    if (NeedsTerminalEscape(user.name)) {
        return lead + "the user's name holds characters a terminal may act on (shown escaped: " +
               TerminalSafe(user.name) + ")";
    }
    const sPathChanger& changer = program.changer;
    const std::string instead = sayInstead ? Instead(user) : "";
    if (changer.who == sPathChanger::eWho::Link) {
        return lead + PathChangeInWords(changer, program.path) + instead;
    }
    if (changer.who != sPathChanger::eWho::Nobody) {
        return lead + PathChangeInWords(changer, program.path) +
               ", and so made to name another program before a command for root runs" + instead;
    }
    return {};
}

// The group form: the file, root's, opened to `group` (GROUP where root
// puts a name in its place: pasted as it is, chgrp refuses GROUP, where
// "<group>" would redirect, and could empty the file).
std::string GroupForm(const std::string& file, const std::string& group = "GROUP")
{
    return "chgrp " + group + " " + file + " && chmod 0750 " + file + " && " + std::string(kGrant) + file;
}

// The commands, as root, that make the file root's and open it to the
// user's private group, where no user can touch it, or to another group;
// `program` may be named. Where no group is shown to be his own: for a
// login name, one line that makes him one and gives the file to it; else
// the steps by which root does, with no command to paste.
std::string Commands(const sProgramFile& program, const sRightsUser& user)
{
    const std::string file = QuoteForShell(program.path);
    if (!HasOwnGroup(user)) {
        const std::string none = Who(user, "<user>") + " has no group of his own (one that holds him alone and is no "
                                                       "other user's primary group), ";
        if (PastesAsPrinted(user)) {
            return none + "so root makes him one, a system group, and gives it the file: as root, run: " +
                   MakeGroup(user, "") + " && " + GroupForm(file, MadeGroup(user));
        }
        return none + "so no command names one: " + GroupSteps(user) + ", then run, with its name in place of GROUP: " +
               GroupForm(file);
    }
    // A chown or chgrp clears file capabilities, so the rights come last.
    // The copy is made root's in a folder only root can reach, given its
    // rights there, and renamed over the file (the same folder keeps it on
    // one file system, and a rename keeps the capabilities). Root keeps it:
    // its owner could write another program into it through a shared
    // mapping, which keeps them; his group may only run it.
    const std::string held = "\"$d/Halvex\"";
    const std::string folder =
        QuoteForShell((std::filesystem::path(program.path).parent_path() / ".Halvex.XXXXXX").string());
    return "as root, run: d=$(mktemp -d " + folder + ") && install -o root -g " + ShellWord(user.privateGroup) +
           " -m 0750 " + file + " " + held + " && " + std::string(kGrant) + held + " && mv " + held + " " + file +
           " && rmdir \"$d\" (to let a group of users use it instead, root keeping the file: " + GroupForm(file) +
           ")";
}

// Where the program file lies on a mount made nosuid: why no rights given to
// it can serve. Its mount point is named where it could be found. The home
// folder is proposed only where it is not on such a mount itself (as /home
// is on a hardened machine).
std::string OnNosuidMount(const sProgramFile& program)
{
    const std::string where = program.nosuidMount.empty()
                                  ? "on a file system mounted nosuid"
                                  : "on the file system mounted at " + TerminalSafe(program.nosuidMount) +
                                        ", which is mounted nosuid";
    const std::string keep =
        program.nosuidHome.empty()
            ? "keep the build in a folder on a file system not mounted nosuid, such as one in your home"
            : "keep the build in a folder on a file system not mounted nosuid: your home folder, " +
                  TerminalSafe(program.nosuidHome) +
                  ", is on a file system mounted nosuid too, so it must be one on another file system, which an "
                  "administrator may have to provide";
    return Shown(program.path, "its program file") + " is " + where +
           ": the kernel ignores file capabilities there, so no rights given to it can serve; " + keep +
           " (findmnt -no OPTIONS --target FOLDER shows the options of the file system FOLDER is on), and give it "
           "its rights there";
}

std::string Mend(const sProgramFile& program, const sRightsUser& user, bool sayInstead)
{
    const std::string why = WhyNoCommand(program, user, sayInstead);
    return why.empty() ? Commands(program, user) : why;
}

} // namespace

std::string QuoteForShell(std::string_view word)
{
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

sRightsUser RightsUserOf(uid_t uid, const sAccounts& accounts)
{
    if (const std::optional<std::string> login = LoginNameOf(uid, accounts)) {
        return {*login, eName::Login, PrivateGroupOf(uid, accounts).value_or(""), uid};
    }
    // Not in the listing (a directory's user), or not alone under his name
    // there: a look-up may still find who he is, for the texts to show.
    if (const std::optional<std::string> found = LookedUpUserName(uid)) {
        return {*found, eName::LookedUp, {}, uid};
    }
    return {std::to_string(uid), eName::Number, {}, uid};
}

std::string RootMend(const sProgramFile& program, const sRightsUser& user)
{
    return Mend(program, user, true);
}

std::string LacksRightsReason(const sProgramFile& program, const sRightsUser& user)
{
    // There the commands, and scripts/run, would give the rights again in vain.
    if (program.onNosuidMount) {
        return "Halvex lacks the raw-frame rights: " + OnNosuidMount(program);
    }
    return "Halvex lacks the raw-frame rights; " + RootMend(program, user);
}

std::string OwnedFileWarning(const sProgramFile& program, const sRightsUser& owner)
{
    return std::string(CDeviceServerLog::kWarningLine) + Shown(program.path, "Halvex") + " carries the raw-frame " +
           "rights and is " + Who(owner, "?") + "'s, who can change what it holds and keep them (a write " +
           "through a shared mapping keeps them); a file with the rights should be root's; " +
           Mend(program, owner, true);
}

std::string RightsRefusal(eRawFrameRightsVerdict verdict, const sRightsNames& names)
{
    const sProgramFile& program = names.program;
    const std::string path = Shown(program.path, "Halvex");
    const std::string user = Who(names.user, "<user>");
    const std::string owner = Shown(names.owner, "?");
    const std::string group = Shown(names.group, "?");
    const std::string refused(CDeviceServerLog::kRefusedLine);
    switch (verdict) {
    case eRawFrameRightsVerdict::Served:
        return {};
    case eRawFrameRightsVerdict::NotTheUsersFile: {
        std::string line = refused + path + " holds the raw-frame rights, which serve only its owner (" + owner +
                           ") and the members of its group (" + group + "), and " + user + " is neither; ";
        // Given to this user, a copy that serves others serves them no more.
        if (program.known && program.owner != 0) {
            return line + "it is " + owner + "'s copy, and giving it to " + user + " would take it from " + owner +
                   ": for both, install one copy each in a folder only root can write, or one copy for a group of "
                   "both; " +
                   Mend(program, names.user, false);
        }
        if (program.known && program.group != 0) {
            line += "it is the copy of the members of " + group + ", and giving it to " + user +
                    " would take it from them: for both, install one copy each in a folder only root can write, or "
                    "one copy for a group of both; ";
        }
        return line + RootMend(program, names.user);
    }
    case eRawFrameRightsVerdict::FileChangedSinceStart:
        return refused + path +
               " no longer carries the raw-frame rights it was started with (a chown, chgrp or setcap took them "
               "away since); " +
               RootMend(program, names.user);
    case eRawFrameRightsVerdict::Unknown:
        break;
    }
    return refused + "it cannot tell whether " + user +
           " may use the raw-frame rights it holds: its capabilities or the file it runs (" + path +
           ") could not be read";
}

std::string SetIdRefusal(const sSetIdFacts& ids, const sRightsNames& names)
{
    const sProgramFile& program = names.program;
    const std::string path = Shown(program.path, "Halvex");
    const bool userChanged = ids.user != ids.effectiveUser;
    const bool groupChanged = ids.group != ids.effectiveGroup;
    // The kernel makes a start setgid only where the group may run the file.
    const bool fileSetuid = program.known && (program.mode & S_ISUID) != 0 && program.owner == ids.effectiveUser;
    const bool fileSetgid = program.known && (program.mode & (S_ISGID | S_IXGRP)) == (S_ISGID | S_IXGRP) &&
                            program.group == ids.effectiveGroup;
    const bool userByCaller = userChanged && !fileSetuid;
    const bool groupByCaller = groupChanged && !fileSetgid;
    if (program.known && (userByCaller || groupByCaller)) {
        const std::string changed = userByCaller && groupByCaller ? "user and group" : userByCaller ? "user" : "group";
        const std::string lacks = userByCaller && groupByCaller ? "neither setuid nor setgid"
                                  : userByCaller                ? "not setuid"
                                                                : "not setgid";
        return "Halvex: Halvex must not run with another user or group than the one who started it: the program "
               "that started it runs setuid or setgid and changed its " +
               changed + ", and " + path + " is " + lacks + "; start Halvex as " + Who(names.user, "the user") +
               " from a program that keeps its user and group (ZEM and Quillon do)";
    }
    std::string bits;
    if (fileSetuid) {
        bits = "setuid " + Shown(names.owner, "?");
    }
    if (fileSetgid) {
        bits += (bits.empty() ? "setgid " : " and setgid ") + Shown(names.group, "?");
    }
    std::string line = "Halvex: Halvex must not run setuid or setgid";
    if (!bits.empty()) {
        line += " (" + path + " is " + bits + ")";
    }
    line += "; it takes file capabilities instead, which serve only the file's owner and the members of its group";
    const std::string why = WhyNoCommand(program, names.user, true);
    if (why.empty()) {
        // Both take the bits off: the copy is made 0750, and the group's mode is set.
        line += ", and the commands below take the setuid and setgid bits off";
    }
    return line + "; " + (why.empty() ? Commands(program, names.user) : why);
}
