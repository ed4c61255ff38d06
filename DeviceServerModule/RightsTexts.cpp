#include "DeviceServerModule/RightsTexts.h"

#include <algorithm>

#include <sys/stat.h>

#include "platform/CDeviceServerLog.h"

namespace {

std::string OrDefault(const std::string& name, const char* fallback)
{
    return name.empty() ? std::string(fallback) : name;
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

// Why no command may name the running file.
std::string NoCommand(const sProgramFile& program)
{
    const std::string lead = "no command is given for it: ";
    switch (program.standing) {
    case sProgramFile::eStanding::Own:
        break;
    case sProgramFile::eStanding::StartedThrough:
        return lead + "it was started through " + program.path +
               ", which loaded it, and a file's raw-frame rights serve only a start of that file itself; start the "
               "Halvex file directly";
    case sProgramFile::eStanding::Removed:
        return lead + "the file it runs was removed since it started (it was " + program.path +
               "); start Halvex again from its file";
    case sProgramFile::eStanding::Replaced:
        return lead + program.path +
               " names another file than the one it runs (replaced since it started); start Halvex again from its "
               "file";
    case sProgramFile::eStanding::Unnamed:
        break;
    }
    return lead + "the file it runs cannot be named";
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

std::string RootMend(const sProgramFile& program, const std::string& user)
{
    if (program.standing != sProgramFile::eStanding::Own) {
        return NoCommand(program);
    }
    // A file with the rights serves only its owner and the members of its
    // group: it becomes the user's, in root's group (which admits no
    // ordinary user), or else a chosen group's. A chown or chgrp clears
    // file capabilities, so setcap comes last.
    const std::string path = QuoteForShell(program.path);
    std::string mend = "as root, run: chown " + ShellWord(OrDefault(user, "<user>") + ":root") + " " + path +
                       " && chmod 0700 " + path + " && setcap cap_net_raw,cap_net_admin+ep " + path +
                       " (to let a group of users use it instead: chgrp <group> and chmod 0750 in place of the chown "
                       "and the chmod)";
    if (!program.othersCanWrite.empty()) {
        // Whoever can write the folder chooses what the path names when root runs them.
        mend += "; beware: users other than root can write " + program.othersCanWrite +
                ", and so put another program at that path before these run: for other users, install a copy in a "
                "folder only root can write";
    }
    return mend;
}

std::string LacksRightsReason(const sProgramFile& program, const std::string& user)
{
    return "Halvex lacks the raw-frame rights; " + RootMend(program, user);
}

std::string RightsRefusal(eRawFrameRightsVerdict verdict, const sRightsNames& names)
{
    const std::string path = OrDefault(names.program.path, "Halvex");
    const std::string user = OrDefault(names.user, "<user>");
    const std::string refused(CDeviceServerLog::kRefusedLine);
    switch (verdict) {
    case eRawFrameRightsVerdict::Served:
        return {};
    case eRawFrameRightsVerdict::NotTheUsersFile:
        return refused + path + " holds the raw-frame rights, which serve only its owner (" +
               OrDefault(names.owner, "?") + ") and the members of its group (" + OrDefault(names.group, "?") +
               "), and " + user + " is neither; " + RootMend(names.program, user);
    case eRawFrameRightsVerdict::FileChangedSinceStart:
        return refused + path +
               " no longer carries the raw-frame rights it was started with (a chown, chgrp or setcap took them "
               "away since); " +
               RootMend(names.program, user);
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
    const std::string path = OrDefault(program.path, "Halvex");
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
               changed + ", and " + path + " is " + lacks + "; start Halvex as " + OrDefault(names.user, "the user") +
               " from a program that keeps its user and group (ZEM and Quillon do)";
    }
    std::string bits;
    if (fileSetuid) {
        bits = "setuid " + OrDefault(names.owner, "?");
    }
    if (fileSetgid) {
        bits += (bits.empty() ? "setgid " : " and setgid ") + OrDefault(names.group, "?");
    }
    std::string line = "Halvex: Halvex must not run setuid or setgid";
    if (!bits.empty()) {
        line += " (" + path + " is " + bits + ")";
    }
    line += "; it takes file capabilities instead, which serve only the file's owner and the members of its group";
    if (program.standing == sProgramFile::eStanding::Own) {
        // Both take the bits off: a chown clears them, and so does the mode set.
        line += ", and the chown and chmod below take the setuid and setgid bits off";
    }
    return line + "; " + RootMend(program, names.user);
}
