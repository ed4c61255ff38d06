#include "AccountNames.h"

#include <cerrno>
#include <cstddef>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// One entry of a database (getpwuid_r, getgrgid_r): its name, or the number.
// A buffer too small for the entry grows, up to a bound.
template <class Entry, class Id>
std::string NameOf(Id id, int (*lookUp)(Id, Entry*, char*, size_t, Entry**), char* Entry::*name, int sizeHint)
{
    const long hint = ::sysconf(sizeHint);
    std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 4096);
    Entry entry{};
    Entry* found = nullptr;
    int rc = 0;
    while ((rc = lookUp(id, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (std::size_t{1} << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    if (rc == 0 && found != nullptr && found->*name != nullptr && (found->*name)[0] != '\0') {
        return found->*name;
    }
    return std::to_string(id);
}

} // namespace

std::string UserName(uid_t uid)
{
    return NameOf(uid, &::getpwuid_r, &passwd::pw_name, _SC_GETPW_R_SIZE_MAX);
}

std::string GroupName(gid_t gid)
{
    return NameOf(gid, &::getgrgid_r, &group::gr_name, _SC_GETGR_R_SIZE_MAX);
}
