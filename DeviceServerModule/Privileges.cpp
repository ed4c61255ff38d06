// Ways the device server can start, and what it then does:
//
//   started as                        | rights while opening interfaces
//   ----------------------------------+------------------------------------------
//   root (uid 0)                      | CAP_NET_RAW and CAP_NET_ADMIN only; every
//                                     | other capability and the bounding set drop
//   file capabilities                 | CAP_NET_RAW and CAP_NET_ADMIN, as granted;
//   (setcap cap_net_raw,cap_net_admin+ep) | the file left to its owner and a group
//                                     | (mode 0750 or stricter)
//   file capabilities on a file every | refused before it opens anything: the
//   user may run (o+x), as an         | program ends with exit code 1, saying why
//   ordinary user                     | and the chmod that closes the file
//   a plain user                      | none: interfaces fail to open and are
//                                     | listed without capture; clients still served
//   setuid or setgid                  | refused: the program ends with exit code 1
//
// Once every interface is open, and before any thread starts, the two go as
// well: sending and capturing on an open handle need no rights, so the
// server that reads clients' messages and captured frames holds none.
// Nothing is inherited by programs it might start (inheritable and ambient sets empty).

#include "DeviceServerModule/Privileges.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr unsigned kKeep[] = {CAP_NET_RAW, CAP_NET_ADMIN};

bool Kept(unsigned capability)
{
    for (const unsigned keep : kKeep) {
        if (keep == capability) {
            return true;
        }
    }
    return false;
}

} // namespace

bool HoldsRawFrameRights()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    for (const unsigned cap : kKeep) {
        if ((data[cap / 32].effective & (1u << (cap % 32))) == 0) {
            return false;
        }
    }
    return true;
}

bool RawFrameRightsOpenToEveryUser()
{
    if (::getuid() == 0) {
        return false;
    }
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) {
        return true;
    }
    bool permitted = false;
    for (const unsigned cap : kKeep) {
        permitted = permitted || (data[cap / 32].permitted & (1u << (cap % 32))) != 0;
    }
    if (!permitted) {
        return false;
    }
    // The very file this process runs: its path could name another by now.
    const int exe = ::open("/proc/self/exe", O_PATH | O_CLOEXEC);
    struct stat st {};
    const bool known = exe >= 0 && ::fstat(exe, &st) == 0;
    if (exe >= 0) {
        ::close(exe);
    }
    return !known || (st.st_mode & S_IXOTH) != 0;
}

bool DropRawFrameRights(std::string& error)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capset, &header, none) != 0) {
        error = std::string("cannot give up the raw-frame rights: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool RestrictPrivileges(std::string& error)
{
    if (::getuid() != ::geteuid() || ::getgid() != ::getegid()) {
        error = "Halvex must not run setuid or setgid; run it as root or give it file capabilities "
                "(setcap cap_net_raw,cap_net_admin+ep Halvex)";
        return false;
    }

    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) {
        error = std::string("cannot read capabilities: ") + std::strerror(errno);
        return false;
    }

    // The bounding set needs CAP_SETPCAP, which only root still has here.
    for (unsigned cap = 0; cap <= CAP_LAST_CAP; ++cap) {
        if (!Kept(cap)) {
            (void)::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
        }
    }
    (void)::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);

    __user_cap_data_struct kept[_LINUX_CAPABILITY_U32S_3] = {};
    for (const unsigned cap : kKeep) {
        const unsigned word = cap / 32;
        const std::uint32_t bit = 1u << (cap % 32);
        kept[word].permitted |= data[word].permitted & bit;
        kept[word].effective |= data[word].permitted & bit;
    }
    if (::syscall(SYS_capset, &header, kept) != 0) {
        error = std::string("cannot drop capabilities: ") + std::strerror(errno);
        return false;
    }
    return true;
}
