#include "PathChanger.h"

#include <filesystem>

#include <sys/stat.h>

#include "AccessAcl.h"
#include "AccountNames.h"
#include "TerminalText.h"

namespace {

bool Trusted(uid_t owner, std::optional<uid_t> allowed)
{
    return owner == 0 || (allowed && owner == *allowed);
}

bool TrustedOwns(const std::string& path, std::optional<uid_t> allowed)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && Trusted(st.st_uid, allowed);
}

// Whether a group holds the allowed user alone, the databases read at most once.
using HoldsAllowedAlone = std::function<bool(gid_t)>;

// Who besides root and `allowed` may write `path` as its mode, owner and
// access ACL say. With an ACL, the mode's group bits are its mask: its own
// group writes through its group:: entry, and the users and groups it names
// through their entries, each where the mask lets write through; one that
// cannot be read or parsed counts as letting others write. Root's group
// counts as root.
sPathChanger WritersOf(const std::string& path, const struct stat& st, bool allWriteCounts,
                       std::optional<uid_t> allowed, const HoldsAllowedAlone& hisAlone)
{
    using eWho = sPathChanger::eWho;
    if (!Trusted(st.st_uid, allowed)) {
        return {eWho::Owner, path, st.st_uid};
    }
    if ((st.st_mode & S_IWGRP) != 0) {
        const std::optional<std::vector<std::uint8_t>> acl = ReadAccessAcl(path);
        const sAclWriters writers = acl ? AclWriters(*acl, allowed, hisAlone) : sAclWriters{true, false};
        if (writers.owningGroup && st.st_gid != 0 && !hisAlone(st.st_gid)) {
            return {eWho::Group, path, st.st_gid};
        }
        if (writers.others) {
            return {eWho::Acl, path, 0};
        }
    }
    if ((st.st_mode & S_IWOTH) != 0 && allWriteCounts) {
        return {eWho::EveryUser, path, 0};
    }
    return {};
}

// A name as a text shows it; one the database lacks, by its number, in
// words where asked.
std::string NameInWords(const std::string& name, std::uint32_t id, eNameless nameless, const char* kind,
                        const char* number)
{
    if (nameless == eNameless::InWords && name == std::to_string(id)) {
        return std::string("the ") + kind + " with " + number + " " + name;
    }
    return TerminalSafe(name);
}

} // namespace

sPathChanger WhoElseCanChange(const std::string& file, std::optional<uid_t> allowed,
                               const std::function<sAccounts()>& accounts)
{
    std::optional<sAccounts> read;
    const HoldsAllowedAlone hisAlone = [&](gid_t gid) {
        if (!allowed) {
            return false;
        }
        if (!read) {
            read = accounts();
        }
        return HoldsUserAlone(gid, *allowed, *read);
    };
    // A group refused where the databases name a directory service: the
    // words say why it is not his.
    const auto noted = [&](sPathChanger writers) {
        writers.directoryMayShare = writers.who == sPathChanger::eWho::Group && read && !read->sourcesListWhole;
        return writers;
    };
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return {sPathChanger::eWho::Link, file, 0};
    }
    if (sPathChanger writers = WritersOf(file, st, true, allowed, hisAlone);
        writers.who != sPathChanger::eWho::Nobody) {
        return noted(std::move(writers));
    }
    std::filesystem::path below = file;
    for (std::filesystem::path folder = below.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            return {sPathChanger::eWho::Link, folder.string(), 0};
        }
        // Every user may put entries in the file's own folder, sticky or
        // not: the entry becomes the user's, who could then rename it. Above
        // it, the sticky bit keeps each entry to its owner, and guards a
        // folder below that is root's (or the allowed user's).
        const bool ownFolder = below == file;
        const bool allWriteCounts =
            ownFolder || (st.st_mode & S_ISVTX) == 0 || !TrustedOwns(below.string(), allowed);
        if (sPathChanger writers = WritersOf(folder.string(), st, allWriteCounts, allowed, hisAlone);
            writers.who != sPathChanger::eWho::Nobody) {
            return noted(std::move(writers));
        }
        if (folder == folder.root_path()) {
            break;
        }
        below = folder;
    }
    return {};
}

std::string WhoCanChangeInWords(const sPathChanger& changer, eNameless nameless)
{
    using eWho = sPathChanger::eWho;
    switch (changer.who) {
    case eWho::Owner:
        return "its owner, " + NameInWords(UserName(changer.id), changer.id, nameless, "user", "uid");
    case eWho::Group:
        return "the members of its group, " + NameInWords(GroupName(changer.id), changer.id, nameless, "group", "gid") +
               (changer.directoryMayShare ? " (a directory service this machine uses may give its gid to other users: "
                                            "close the whole tree, not each folder named)"
                                          : "");
    case eWho::Acl:
        return "users an ACL on it names";
    case eWho::EveryUser:
        return "every user";
    case eWho::Link:
    case eWho::Nobody:
        break;
    }
    return "root alone";
}

std::string PathChangeInWords(const sPathChanger& changer, const std::string& file, eNameless nameless)
{
    const std::string path = TerminalSafe(changer.path);
    if (changer.who == sPathChanger::eWho::Nobody) {
        return {};
    }
    if (changer.who == sPathChanger::eWho::Link) {
        return path + (changer.path == file ? " is not a plain file" : " is not a folder") +
               " (a symbolic link, say) and may lead anywhere";
    }
    return path + " can be changed by " + WhoCanChangeInWords(changer, nameless);
}
