#include "PrivateGroup.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include <grp.h>
#include <pwd.h>

namespace {

const sAccountUser* FirstUser(const sAccounts& accounts, uid_t uid)
{
    const auto it = std::find_if(accounts.users.begin(), accounts.users.end(),
                                 [&](const sAccountUser& user) { return user.uid == uid; });
    return it == accounts.users.end() ? nullptr : &*it;
}

// The name of group `gid` where it names that group alone, and every name
// any of its entries lists (a group may be listed more than once).
std::optional<std::string> GroupNameOf(gid_t gid, const sAccounts& accounts, std::vector<std::string>& members)
{
    const sAccountGroup* first = nullptr;
    for (const sAccountGroup& group : accounts.groups) {
        if (group.gid == gid) {
            first = first != nullptr ? first : &group;
            members.insert(members.end(), group.members.begin(), group.members.end());
        }
    }
    if (first == nullptr || first->name.empty()) {
        return std::nullopt;
    }
    const auto named = std::find_if(accounts.groups.begin(), accounts.groups.end(),
                                    [&](const sAccountGroup& group) { return group.name == first->name; });
    return named->gid == gid ? std::optional<std::string>(first->name) : std::nullopt;
}

// The name of group `gid` where it holds the user `name` (uid `uid`) and no
// one else.
std::optional<std::string> HoldsHimAlone(gid_t gid, uid_t uid, const std::string& name, const sAccounts& accounts)
{
    std::vector<std::string> members;
    std::optional<std::string> groupName = GroupNameOf(gid, accounts, members);
    if (!groupName) {
        return std::nullopt;
    }
    const bool othersListed =
        std::any_of(members.begin(), members.end(), [&](const std::string& member) { return member != name; });
    // Another entry of the same uid under another name is another login
    // that the group would serve as well.
    const bool othersPrimary = std::any_of(accounts.users.begin(), accounts.users.end(), [&](const sAccountUser& user) {
        return user.group == gid && (user.uid != uid || user.name != name);
    });
    return othersListed || othersPrimary ? std::nullopt : groupName;
}

} // namespace

std::optional<std::string> LoginNameOf(uid_t uid, const sAccounts& accounts)
{
    const sAccountUser* user = FirstUser(accounts, uid);
    if (user == nullptr || user->name.empty()) {
        return std::nullopt;
    }
    const auto named = std::find_if(accounts.users.begin(), accounts.users.end(),
                                    [&](const sAccountUser& other) { return other.name == user->name; });
    return named->uid == uid ? std::optional<std::string>(user->name) : std::nullopt;
}

std::optional<std::string> PrivateGroupOf(uid_t uid, const sAccounts& accounts)
{
    const std::optional<std::string> name = LoginNameOf(uid, accounts);
    if (!name) {
        return std::nullopt;
    }
    const gid_t primary = FirstUser(accounts, uid)->group;
    if (std::optional<std::string> group = HoldsHimAlone(primary, uid, *name, accounts)) {
        return group;
    }
    for (const sAccountGroup& group : accounts.groups) {
        if (group.gid != primary && !group.members.empty() &&
            std::all_of(group.members.begin(), group.members.end(), [&](const std::string& m) { return m == *name; })) {
            if (std::optional<std::string> alone = HoldsHimAlone(group.gid, uid, *name, accounts)) {
                return alone;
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
    ::setpwent();
    while (const passwd* entry = ::getpwent()) {
        accounts.users.push_back({entry->pw_name != nullptr ? entry->pw_name : "", entry->pw_uid, entry->pw_gid});
    }
    ::endpwent();
    ::setgrent();
    while (const group* entry = ::getgrent()) {
        sAccountGroup read{entry->gr_name != nullptr ? entry->gr_name : "", entry->gr_gid, {}};
        for (char** member = entry->gr_mem; member != nullptr && *member != nullptr; ++member) {
            read.members.emplace_back(*member);
        }
        accounts.groups.push_back(std::move(read));
    }
    ::endgrent();
    return accounts;
}
