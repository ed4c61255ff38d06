#include "PrivateGroup.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

namespace {

// A group of many members takes one large entry; past this, the read fails.
constexpr std::size_t kLargestEntry = std::size_t{16} << 20;
// An account file or nsswitch.conf larger than this is not read: nothing
// is then shown.
constexpr std::size_t kLargestFile = std::size_t{64} << 20;

// What the C library counts as a blank in nsswitch.conf and compat's files.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::size_t SkipBlanks(std::string_view line, std::size_t at)
{
    while (at < line.size() && IsBlank(line[at])) {
        ++at;
    }
    return at;
}

// The text of `path`, followed through links as the C library opens it:
// empty where there is no file; nothing where it cannot be read whole.
std::optional<std::string> ReadText(const char* path)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "re"), std::fclose);
    if (!file) {
        return errno == ENOENT ? std::optional<std::string>(std::string()) : std::nullopt;
    }
    std::string text;
    char chunk[8192];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0;) {
        if (text.size() + n > kLargestFile) {
            return std::nullopt;
        }
        text.append(chunk, n);
    }
    return std::ferror(file.get()) != 0 ? std::nullopt : std::optional<std::string>(std::move(text));
}

// This machine's sources, as AccountSourcesListWhole judges them; false
// where a file it needs cannot be read.
bool ThisMachinesSourcesListWhole()
{
    const std::optional<std::string> conf = ReadText("/etc/nsswitch.conf");
    const std::optional<std::string> users = ReadText("/etc/passwd");
    const std::optional<std::string> groups = ReadText("/etc/group");
    return conf && users && groups &&
           AccountSourcesListWhole(*conf, HoldsPlusEntry(*users) || HoldsPlusEntry(*groups));
}

const sAccountUser* FirstUser(const sAccounts& accounts, uid_t uid)
{
    const auto it = std::find_if(accounts.users.begin(), accounts.users.end(),
                                 [&](const sAccountUser& user) { return user.uid == uid; });
    return it == accounts.users.end() ? nullptr : &*it;
}

// The name of group `gid` where it names that group alone.
std::optional<std::string> GroupNameOf(gid_t gid, const sAccounts& accounts)
{
    const auto first = std::find_if(accounts.groups.begin(), accounts.groups.end(),
                                    [&](const sAccountGroup& group) { return group.gid == gid; });
    if (first == accounts.groups.end() || first->name.empty()) {
        return std::nullopt;
    }
    const auto named = std::find_if(accounts.groups.begin(), accounts.groups.end(),
                                    [&](const sAccountGroup& group) { return group.name == first->name; });
    return named->gid == gid ? std::optional<std::string>(first->name) : std::nullopt;
}

bool Lists(const sAccountGroup& group, const std::string& name)
{
    return std::find(group.members.begin(), group.members.end(), name) != group.members.end();
}

} // namespace

std::optional<std::string> LoginNameOf(uid_t uid, const sAccounts& accounts)
{
    const sAccountUser* user = accounts.whole && accounts.sourcesListWhole ? FirstUser(accounts, uid) : nullptr;
    if (user == nullptr || user->name.empty()) {
        return std::nullopt;
    }
    const auto named = std::find_if(accounts.users.begin(), accounts.users.end(),
                                    [&](const sAccountUser& other) { return other.name == user->name; });
    return named->uid == uid ? std::optional<std::string>(user->name) : std::nullopt;
}

// Judged as the user, who cannot read gshadow: an administrator, a group
// password or a member listed there alone (newgrp, sg) is not seen here.
// Root's judge (scripts/path-judge) reads it and takes such a group as no
// one's own.
bool HoldsUserAlone(gid_t gid, uid_t uid, const sAccounts& accounts)
{
    const std::optional<std::string> name = LoginNameOf(uid, accounts);
    if (!name) {
        return false;
    }
    bool his = FirstUser(accounts, uid)->group == gid;
    // A gid the group database does not list (a directory's group, found by
    // look-up alone) may hold anyone: its members cannot be shown.
    bool listed = false;
    // A gid may stand in the group database more than once, under several
    // names: a member listed in any of them is a member.
    for (const sAccountGroup& group : accounts.groups) {
        if (group.gid != gid) {
            continue;
        }
        listed = true;
        if (std::any_of(group.members.begin(), group.members.end(),
                        [&](const std::string& member) { return member != *name; })) {
            return false;
        }
        his = his || Lists(group, *name);
    }
    // Another entry of the same uid under another name is another login
    // that the group would serve as well.
    const bool othersPrimary = std::any_of(accounts.users.begin(), accounts.users.end(), [&](const sAccountUser& user) {
        return user.group == gid && (user.uid != uid || user.name != *name);
    });
    return listed && his && !othersPrimary;
}

std::optional<std::string> PrivateGroupOf(uid_t uid, const sAccounts& accounts)
{
    const std::optional<std::string> name = LoginNameOf(uid, accounts);
    if (!name) {
        return std::nullopt;
    }
    std::vector<gid_t> candidates{FirstUser(accounts, uid)->group};
    for (const sAccountGroup& group : accounts.groups) {
        if (Lists(group, *name)) {
            candidates.push_back(group.gid);
        }
    }
    for (const gid_t gid : candidates) {
        if (HoldsUserAlone(gid, uid, accounts)) {
            if (std::optional<std::string> group = GroupNameOf(gid, accounts)) {
                return group;
            }
        }
    }
    return std::nullopt;
}

bool AccountSourcesListWhole(std::string_view nsswitchConf, bool plusEntries)
{
    const auto listsWhole = [&](std::string_view source) {
        return source == "files" || source == "systemd" || (source == "compat" && !plusEntries);
    };
    bool passwdNamed = false;
    bool groupNamed = false;
    std::string_view rest = nsswitchConf;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        line = line.substr(0, line.find('#'));
        // "<database>" then blanks and colons, then its sources; a name
        // alone on its line is skipped, as the C library skips it.
        const std::size_t nameAt = SkipBlanks(line, 0);
        std::size_t at = nameAt;
        while (at < line.size() && !IsBlank(line[at]) && line[at] != ':') {
            ++at;
        }
        const std::string_view name = line.substr(nameAt, at - nameAt);
        if (name.empty() || at == line.size() || (name != "passwd" && name != "group" && name != "initgroups")) {
            continue;
        }
        passwdNamed = passwdNamed || name == "passwd";
        groupNamed = groupNamed || name == "group";
        while (at < line.size() && (IsBlank(line[at]) || line[at] == ':')) {
            ++at;
        }
        for (at = SkipBlanks(line, at); at < line.size(); at = SkipBlanks(line, at)) {
            if (line[at] == '[') {
                // An action ("[NOTFOUND=return]", spaces and all): no source.
                const std::size_t close = line.find(']', at);
                if (close == std::string_view::npos) {
                    return false;
                }
                at = close + 1;
                continue;
            }
            const std::size_t sourceAt = at;
            while (at < line.size() && !IsBlank(line[at]) && line[at] != '[') {
                ++at;
            }
            if (!listsWhole(line.substr(sourceAt, at - sourceAt))) {
                return false;
            }
        }
    }
    return (passwdNamed && groupNamed) || listsWhole("compat");
}

bool HoldsPlusEntry(std::string_view accountFile)
{
    for (std::size_t at = 0; at < accountFile.size();) {
        const std::size_t end = std::min(accountFile.find('\n', at), accountFile.size());
        const std::size_t first = SkipBlanks(accountFile.substr(0, end), at);
        if (first < end && accountFile[first] == '+') {
            return true;
        }
        at = end + 1;
    }
    return false;
}

sAccounts ReadAccounts(const UserEntryReader& nextUser, const GroupEntryReader& nextGroup)
{
    sAccounts accounts;
    std::vector<char> buffer(4096);
    // One entry into `buffer`, grown while it is too small: true for an
    // entry, false at the end; a read that fails clears `whole`.
    const auto next = [&](auto* entry, auto** result, const auto& read) {
        for (;;) {
            *result = nullptr;
            const int error = read(entry, buffer.data(), buffer.size(), result);
            if (error == 0 && *result != nullptr) {
                return true;
            }
            if (error == ERANGE && buffer.size() < kLargestEntry) {
                buffer.resize(buffer.size() * 2);
                continue;
            }
            // The end comes as ENOENT (or as no entry at all).
            accounts.whole = accounts.whole && (error == ENOENT || error == 0);
            return false;
        }
    };
    passwd user{};
    passwd* readUser = nullptr;
    while (next(&user, &readUser, nextUser)) {
        accounts.users.push_back({user.pw_name != nullptr ? user.pw_name : "", user.pw_uid, user.pw_gid});
    }
    group entry{};
    group* readGroup = nullptr;
    while (next(&entry, &readGroup, nextGroup)) {
        sAccountGroup read{entry.gr_name != nullptr ? entry.gr_name : "", entry.gr_gid, {}};
        for (char** member = entry.gr_mem; member != nullptr && *member != nullptr; ++member) {
            read.members.emplace_back(*member);
        }
        accounts.groups.push_back(std::move(read));
    }
    return accounts;
}

sAccounts ReadAccounts()
{
    // The enumerations keep one position per process.
    static std::mutex reading;
    const std::lock_guard<std::mutex> lock(reading);
    if (!ThisMachinesSourcesListWhole()) {
        // Nothing a listing shows would prove anything.
        sAccounts accounts;
        accounts.sourcesListWhole = false;
        return accounts;
    }
    ::setpwent();
    ::setgrent();
    sAccounts accounts = ReadAccounts(::getpwent_r, ::getgrent_r);
    ::endpwent();
    ::endgrent();
    return accounts;
}

std::string MadeGroupName(std::string_view login, uid_t uid)
{
    const std::string name = "halvex-" + std::string(login);
    const bool taken = name.size() <= 32 && std::all_of(login.begin(), login.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
    return taken ? name : "halvex-u" + std::to_string(uid);
}
