#include "PrivateGroup.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <mutex>
#include <utility>

#include <grp.h>
#include <pwd.h>

namespace {

// A group of many members takes one large entry; past this, the read fails.
constexpr std::size_t kLargestEntry = std::size_t{16} << 20;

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
    const sAccountUser* user = accounts.whole ? FirstUser(accounts, uid) : nullptr;
    if (user == nullptr || user->name.empty()) {
        return std::nullopt;
    }
    const auto named = std::find_if(accounts.users.begin(), accounts.users.end(),
                                    [&](const sAccountUser& other) { return other.name == user->name; });
    return named->uid == uid ? std::optional<std::string>(user->name) : std::nullopt;
}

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

sAccounts ReadAccounts()
{
    // The enumerations keep one position per process.
    static std::mutex reading;
    const std::lock_guard<std::mutex> lock(reading);
    sAccounts accounts;
    std::vector<char> buffer(4096);
    // One entry into `buffer`, grown while it is too small: true for an
    // entry, false at the end; a read that fails clears `whole`.
    const auto next = [&](auto* entry, auto** result, auto read) {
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
    ::setpwent();
    passwd user{};
    passwd* readUser = nullptr;
    while (next(&user, &readUser, ::getpwent_r)) {
        accounts.users.push_back({user.pw_name != nullptr ? user.pw_name : "", user.pw_uid, user.pw_gid});
    }
    ::endpwent();
    ::setgrent();
    group entry{};
    group* readGroup = nullptr;
    while (next(&entry, &readGroup, ::getgrent_r)) {
        sAccountGroup read{entry.gr_name != nullptr ? entry.gr_name : "", entry.gr_gid, {}};
        for (char** member = entry.gr_mem; member != nullptr && *member != nullptr; ++member) {
            read.members.emplace_back(*member);
        }
        accounts.groups.push_back(std::move(read));
    }
    ::endgrent();
    return accounts;
}
