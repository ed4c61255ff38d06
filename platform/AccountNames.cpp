#include "AccountNames.h"

#include <cerrno>
#include <cstddef>
#include <utility>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// The name (or another text, as `name` picks) in the entry that `lookUp`
// (getpwuid_r, getgrgid_r, getpwnam_r...) finds, with `idOf` the entry's
// id; nothing where it finds none or one without that text. A buffer too
// small for the entry grows, up to a bound.
template <class Entry, class LookUp, class Id>
std::optional<std::pair<std::string, Id>> Found(LookUp lookUp, char* Entry::*name, Id Entry::*idOf, int sizeHint)
{
    const long hint = ::sysconf(sizeHint);
    std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 4096);
    Entry entry{};
    Entry* found = nullptr;
    int rc = 0;
    while ((rc = lookUp(&entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (std::size_t{1} << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    if (rc != 0 || found == nullptr || found->*name == nullptr || (found->*name)[0] == '\0') {
        return std::nullopt;
    }
    return std::pair<std::string, Id>(found->*name, found->*idOf);
}

// The field `field` (its name, its home) of user `uid`'s entry.
std::optional<std::pair<std::string, uid_t>> UserByUid(uid_t uid, char* passwd::*field = &passwd::pw_name)
{
    return Found(
        [uid](passwd* entry, char* buffer, std::size_t size, passwd** found) {
            return ::getpwuid_r(uid, entry, buffer, size, found);
        },
        field, &passwd::pw_uid, _SC_GETPW_R_SIZE_MAX);
}

} // namespace

std::string UserName(uid_t uid)
{
    const auto user = UserByUid(uid);
    return user ? user->first : std::to_string(uid);
}

std::string GroupName(gid_t gid)
{
    const auto named = Found(
        [gid](group* entry, char* buffer, std::size_t size, group** found) {
            return ::getgrgid_r(gid, entry, buffer, size, found);
        },
        &group::gr_name, &group::gr_gid, _SC_GETGR_R_SIZE_MAX);
    return named ? named->first : std::to_string(gid);
}

std::optional<std::string> LookedUpUserName(uid_t uid)
{
    const auto user = UserByUid(uid);
    if (!user) {
        return std::nullopt;
    }
    const auto byName = Found(
        [&user](passwd* entry, char* buffer, std::size_t size, passwd** found) {
            return ::getpwnam_r(user->first.c_str(), entry, buffer, size, found);
        },
        &passwd::pw_name, &passwd::pw_uid, _SC_GETPW_R_SIZE_MAX);
    if (!byName || byName->second != uid) {
        return std::nullopt;
    }
    return user->first;
}

std::optional<std::string> HomeFolderOf(uid_t uid)
{
    const auto home = UserByUid(uid, &passwd::pw_dir);
    return home ? std::optional<std::string>(home->first) : std::nullopt;
}
