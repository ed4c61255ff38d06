#include "devicelogic/pib/detail/MulticastList.h"

#include <algorithm>
#include <cstring>

namespace halvex::pib::detail {

namespace {

constexpr std::size_t kIPv4Offset = 12;

std::span<std::uint8_t> EntryAt(std::span<std::uint8_t> list, std::size_t index)
{
    return list.subspan(kMulticastHeaderSize + index * kMulticastEntrySize, kMulticastEntrySize);
}

bool EntryHolds(std::span<const std::uint8_t> entry, const IPv4Address& address)
{
    return std::equal(address.begin(), address.end(), entry.begin() + kIPv4Offset);
}

} // namespace

void sMulticastEntry::Encode(std::span<std::uint8_t, kMulticastEntrySize> out) const
{
    auto at = std::copy(address.begin(), address.end(), out.begin());
    at = std::copy(addressMask.begin(), addressMask.end(), at);
    at = std::copy(ipv4.begin(), ipv4.end(), at);
    std::copy(ipv4Mask.begin(), ipv4Mask.end(), at);
}

MulticastAddResult AddMulticastAddresses(std::span<std::uint8_t> list,
                                         const MulticastListShape& shape,
                                         std::span<const IPv4Address> addresses)
{
    if (shape.capacity > kMaxMulticastCapacity || list.size() < MulticastListBytes(shape)) {
        return MulticastAddResult::CorruptCount;
    }
    std::size_t total = list[0];
    if (shape.groupCounts) {
        total += std::size_t{list[1]} + list[2] + list[3];
    }
    if (total > shape.capacity) {
        return MulticastAddResult::CorruptCount;
    }

    // New distinct addresses, collected before anything is written.
    std::array<IPv4Address, kMaxMulticastCapacity> freshStore{};
    std::size_t freshCount = 0;
    for (const IPv4Address& address : addresses) {
        const auto freshEnd = freshStore.begin() + static_cast<std::ptrdiff_t>(freshCount);
        bool listed = std::find(freshStore.begin(), freshEnd, address) != freshEnd;
        for (std::size_t i = 0; i < total && !listed; ++i) {
            listed = EntryHolds(EntryAt(list, i), address);
        }
        if (listed) {
            continue;
        }
        if (total + freshCount >= shape.capacity) {
            return MulticastAddResult::Full;
        }
        freshStore[freshCount++] = address;
    }
    const std::span<const IPv4Address> fresh(freshStore.data(), freshCount);
    if (fresh.empty()) {
        return MulticastAddResult::NothingAdded;
    }

    // Entries behind group 0 (none for a single-count list) move up to make room.
    const std::size_t insertAt = list[0];
    const std::size_t moved = total - insertAt;
    if (moved > 0) {
        std::memmove(EntryAt(list, insertAt + fresh.size()).data(), EntryAt(list, insertAt).data(),
                     moved * kMulticastEntrySize);
    }
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        sMulticastEntry entry;
        entry.ipv4 = fresh[i];
        entry.Encode(EntryAt(list, insertAt + i).first<kMulticastEntrySize>());
    }
    list[0] = static_cast<std::uint8_t>(insertAt + fresh.size());
    return MulticastAddResult::Added;
}

} // namespace halvex::pib::detail
