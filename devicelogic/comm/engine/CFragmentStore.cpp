#include "devicelogic/comm/engine/CFragmentStore.h"

#include <algorithm>

#include "devicelogic/comm/frames/MMEFrame.h"

using namespace mme;

namespace {

// Bytes 17-20 of the first fragment are cleared in the joined frame, so it
// must reach past them; later fragments must hold at least their header.
constexpr size_t kMinFirstFragment = 21;

uint64_t SenderKey(std::span<const uint8_t> frame)
{
    uint64_t key = 0;
    for (size_t i = 0; i < 6; ++i) {
        key = (key << 8) | frame[kOffSource + i];
    }
    return key;
}

} // namespace

CFragmentStore::Result CFragmentStore::Store(std::span<const uint8_t> frame, Clock::time_point now)
{
    if (!IsFragment(frame)) {
        return {};
    }
    Expire(now);

    const uint8_t numbers = frame[kOffFragNumbers];
    const uint8_t own = numbers & 0x0F;
    const uint8_t last = numbers >> 4;
    const size_t minLength = own == 0 ? kMinFirstFragment : kFragHeaderLength;
    if (own > last || frame.size() < minLength || frame.size() > kMaxFrameLength) {
        return {Outcome::Dropped, {}};
    }

    const Key key{SenderKey(frame), frame[kOffFragSequence]};
    auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        if (m_entries.size() >= kMaxEntries) {
            return {Outcome::Dropped, {}};
        }
        it = m_entries.emplace(key, Entry{}).first;
        it->second.started = now;
        it->second.lastFragment = last;
    }
    Entry& entry = it->second;
    const uint16_t bit = static_cast<uint16_t>(1u << own);
    // A fragment that disagrees on the count, or repeats one already held, is refused.
    if (entry.lastFragment != last || (entry.received & bit) != 0) {
        return {Outcome::Dropped, {}};
    }
    entry.slots[own].assign(frame.begin(), frame.end());
    entry.received |= bit;

    const uint16_t all = static_cast<uint16_t>((1u << (last + 1)) - 1);
    if (entry.received != all) {
        return {Outcome::Stored, {}};
    }

    Result result{Outcome::Complete, {}};
    size_t total = entry.slots[0].size();
    for (size_t i = 1; i <= last; ++i) {
        total += entry.slots[i].size() - kFragHeaderLength;
    }
    result.joined = std::move(entry.slots[0]);
    result.joined.reserve(total);
    std::fill(result.joined.begin() + 17, result.joined.begin() + 21, uint8_t{0});
    for (size_t i = 1; i <= last; ++i) {
        result.joined.insert(result.joined.end(), entry.slots[i].begin() + kFragHeaderLength, entry.slots[i].end());
    }
    m_entries.erase(it);
    return result;
}

void CFragmentStore::Expire(Clock::time_point now)
{
    std::erase_if(m_entries, [&](const auto& item) { return now - item.second.started >= m_timeout; });
}

std::optional<CFragmentStore::Clock::time_point> CFragmentStore::NextExpiry() const
{
    std::optional<Clock::time_point> next;
    for (const auto& [key, entry] : m_entries) {
        const auto at = entry.started + m_timeout;
        if (!next || at < *next) {
            next = at;
        }
    }
    return next;
}
