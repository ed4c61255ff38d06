// Ways the device server can start, and what it then does:
//
//   started as                        | rights while opening interfaces
//   ----------------------------------+------------------------------------------
//   root (uid 0)                      | CAP_NET_RAW only; every other capability
//                                     | and the bounding set drop
//   file capabilities                 | CAP_NET_RAW, as granted, for the file's
//   (setcap cap_net_raw+ep)           | owner and the members of its group only
//                                     | (a file that also carries CAP_NET_ADMIN,
//                                     | as earlier versions gave it, is the same:
//                                     | that one drops at start)
//   file capabilities, by any other   | refused before it opens anything: the
//   ordinary user                     | program ends with exit code 1, saying why
//                                     | and the commands that give the file to him
//   rights from the user's own session| CAP_NET_RAW, as granted (ambient
//   (ambient), a file without any     | capabilities, as a service manager gives)
//   a plain user                      | none: interfaces fail to open and are
//                                     | listed without capture; clients still served
//   setuid or setgid                  | refused first, before any folder or log is
//                                     | made: the program ends with exit code 1
//
// CAP_NET_RAW is all that capture and sending need: it opens the packet
// socket, and on that socket the promiscuous membership, the capture ring,
// the filter and immediate delivery need nothing more; reading an
// interface's MAC needs no right at all.
//
// Who may use the rights of a file is decided by who runs it, never by its
// mode: a mode or an ACL read at the check could have changed since the
// start (a paused start outlives a chmod). See JudgeRawFrameRights.
//
// Once every interface is open, and before any thread starts, that one goes
// as well: sending and capturing on an open handle need no rights, so the
// server that reads clients' messages and captured frames holds none.
// Nothing is inherited by programs it might start (inheritable and ambient sets empty).

#include "DeviceServerModule/Privileges.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// The one capability kept: the raw-frame right.
constexpr unsigned kKept = CAP_NET_RAW;

// The calling thread's capability sets, as capget gives them.
using CapabilitySets = std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3>;

std::optional<CapabilitySets> ReadCapabilities()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    CapabilitySets sets{};
    if (::syscall(SYS_capget, &header, sets.data()) != 0) {
        return std::nullopt;
    }
    return sets;
}

bool WriteCapabilities(CapabilitySets sets)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, sets.data()) == 0;
}

std::uint32_t Bit(unsigned cap)
{
    return 1u << (cap % 32);
}

// Whether `cap` is in one set (`&__user_cap_data_struct::permitted`, ...).
bool InSet(const CapabilitySets& sets, __u32 __user_cap_data_struct::*set, unsigned cap)
{
    return (sets[cap / 32].*set & Bit(cap)) != 0;
}

} // namespace

bool HoldsRawFrameRights()
{
    const std::optional<CapabilitySets> sets = ReadCapabilities();
    return sets && InSet(*sets, &__user_cap_data_struct::effective, kKept);
}

bool StartedSetuidOrSetgid()
{
    return ::getuid() != ::geteuid() || ::getgid() != ::getegid();
}

sRawFrameRightsFacts ReadRawFrameRightsFacts(const sProgramFile& program)
{
    sRawFrameRightsFacts facts;
    facts.user = ::getuid();
    facts.groups.push_back(::getgid());
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> more(static_cast<size_t>(count));
        const int got = ::getgroups(count, more.data());
        more.resize(got > 0 ? static_cast<size_t>(got) : 0);
        facts.groups.insert(facts.groups.end(), more.begin(), more.end());
    }

    const std::optional<CapabilitySets> sets = ReadCapabilities();
    facts.rightsKnown = sets.has_value();
    if (sets) {
        // Any other capability is dropped before anything is opened, so it
        // gives this start nothing to judge.
        facts.rightsHeld = InSet(*sets, &__user_cap_data_struct::permitted, kKept);
        facts.rightsFromSession =
            facts.rightsHeld && ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, kKept, 0, 0) == 1;
    }

    // The very file this process runs, as ReadProgramFile looked at it (its
    // inode, not a path). Its security attribute is read through the link
    // that always reaches that inode, which needs no read right on the file
    // (mode 0711 works).
    if (!program.known) {
        return facts;
    }
    const ssize_t size = ::getxattr("/proc/self/exe", "security.capability", nullptr, 0);
    if (size >= 0 || errno == ENODATA || errno == ENOTSUP) {
        facts.fileKnown = true;
        facts.fileOwner = program.owner;
        facts.fileGroup = program.group;
        facts.fileCarriesRights = size > 0;
    }
    return facts;
}

bool DropRawFrameRights(std::string& error)
{
    if (!WriteCapabilities({})) {
        error = std::string("cannot give up the raw-frame rights: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool RestrictPrivileges(std::string& error)
{
    const std::optional<CapabilitySets> sets = ReadCapabilities();
    if (!sets) {
        error = std::string("cannot read capabilities: ") + std::strerror(errno);
        return false;
    }

    // The bounding set needs CAP_SETPCAP, which only root still has here.
    for (unsigned cap = 0; cap <= CAP_LAST_CAP; ++cap) {
        if (cap != kKept) {
            (void)::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
        }
    }
    (void)::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);

    CapabilitySets kept{};
    if (InSet(*sets, &__user_cap_data_struct::permitted, kKept)) {
        kept[kKept / 32].permitted |= Bit(kKept);
        kept[kKept / 32].effective |= Bit(kKept);
    }
    if (!WriteCapabilities(kept)) {
        error = std::string("cannot drop capabilities: ") + std::strerror(errno);
        return false;
    }
    return true;
}
