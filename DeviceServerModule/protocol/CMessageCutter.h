#pragma once
// Cuts whole `_tlv` messages out of a pipe's byte stream, keeping the start of
// an incomplete message for the next read. Both ends' readers use it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class CMessageCutter {
public:
    // Gets one whole message (L + 6 bytes), valid only during the call.
    using MessageFn = std::function<void(std::span<const std::uint8_t>)>;

    // Cuts whole messages from the front of the bytes, hands each to the
    // callback in order and returns the number of bytes consumed.
    static std::size_t SplitMessages(std::span<const std::uint8_t> bytes, const MessageFn& onMessage);

    // Joins a chunk to the kept tail, dispatches every whole message and keeps
    // what remains. The tail never exceeds one message (at most 65541 bytes).
    void Feed(std::span<const std::uint8_t> chunk, const MessageFn& onMessage);

    [[nodiscard]] std::size_t PendingBytes() const { return m_pending.size(); }
    void Reset() { m_pending.clear(); }

private:
    std::vector<std::uint8_t> m_pending;
};
