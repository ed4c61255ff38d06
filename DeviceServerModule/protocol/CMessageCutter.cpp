#include "DeviceServerModule/protocol/CMessageCutter.h"

#include "DeviceServerModule/protocol/PipeProtocol.h"

std::size_t CMessageCutter::SplitMessages(std::span<const std::uint8_t> bytes, const MessageFn& onMessage)
{
    std::size_t consumed = 0;
    for (;;) {
        const auto rest = bytes.subspan(consumed);
        const auto size = ipc::MessageSizeAt(rest);
        if (!size || rest.size() < *size) {
            return consumed;
        }
        onMessage(rest.first(*size));
        consumed += *size;
    }
}

void CMessageCutter::Feed(std::span<const std::uint8_t> chunk, const MessageFn& onMessage)
{
    if (m_pending.empty()) {
        // Common case: nothing kept, so cut straight from the chunk.
        const std::size_t used = SplitMessages(chunk, onMessage);
        m_pending.assign(chunk.begin() + static_cast<std::ptrdiff_t>(used), chunk.end());
        return;
    }
    m_pending.insert(m_pending.end(), chunk.begin(), chunk.end());
    const std::size_t used = SplitMessages(m_pending, onMessage);
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(used));
}
