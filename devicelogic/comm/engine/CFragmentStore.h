#pragma once
// Reassembly of version-1 confirms that come in up to 16 fragments: kept per
// sender and sequence number, joined when every fragment is in, expired when not.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "devicelogic/comm/frames/CommRecords.h"

class CFragmentStore {
public:
    using Clock = std::chrono::steady_clock;

    enum class Outcome {
        NotFragment, // whole frame: the caller dispatches it itself
        Stored,      // kept, more to come
        Dropped,     // malformed, duplicate or over capacity
        Complete,    // `joined` holds the whole message
    };

    struct Result {
        Outcome outcome = Outcome::NotFragment;
        std::vector<uint8_t> joined;
    };

    static constexpr std::chrono::milliseconds kDefaultTimeout{2000};
    static constexpr size_t kMaxEntries = 256;

    explicit CFragmentStore(std::chrono::milliseconds timeout = kDefaultTimeout) : m_timeout(timeout) {}

    // Not thread-safe: the owner holds its fragment lock around every call.
    Result Store(std::span<const uint8_t> frame, Clock::time_point now);
    void Expire(Clock::time_point now);
    // When the oldest incomplete entry runs out; nullopt when none is held.
    std::optional<Clock::time_point> NextExpiry() const;
    size_t Size() const { return m_entries.size(); }

private:
    struct Entry {
        Clock::time_point started;
        uint8_t lastFragment = 0;
        uint16_t received = 0; // bit i: fragment i is in slot i
        std::vector<uint8_t> slots[16];
    };
    using Key = std::pair<uint64_t, uint8_t>; // sender MAC as a number, sequence

    std::chrono::milliseconds m_timeout;
    std::map<Key, Entry> m_entries;
};
