// Fuzz target: the address watcher's walk over one netlink datagram. Any
// bytes are read within the input, and the verdict is the one the kernel's
// own header macros give on an aligned copy.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include "devicelogic/logic/interfaces/CAddressWatcher.h"

namespace {

// NLMSG_OK compares the header's u32 length with the int it is given.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
bool WithMacros(const uint8_t* data, size_t size)
{
    std::vector<nlmsghdr> aligned(size / sizeof(nlmsghdr) + 1);
    std::memcpy(aligned.data(), data, size);
    int remaining = static_cast<int>(size);
    for (auto* h = aligned.data(); NLMSG_OK(h, remaining); h = NLMSG_NEXT(h, remaining)) {
        if (h->nlmsg_type == RTM_NEWADDR || h->nlmsg_type == RTM_DELADDR) {
            return true;
        }
    }
    return false;
}
#pragma GCC diagnostic pop

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536) {
        return 0;
    }
    const bool verdict = CAddressWatcher::HasAddressChange(std::span<const uint8_t>(data, size));
    if (verdict != WithMacros(data, size)) {
        std::abort();
    }
    return 0;
}
