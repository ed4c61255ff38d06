#pragma once
// One interface as the device server reports it to one client (522 bytes on
// the wire), and the interface-list message that carries up to 125 of them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "DeviceServerModule/protocol/PipeProtocol.h"

struct sSpoofedMAC {
    static constexpr std::size_t kSize = 522;
    static constexpr std::size_t kTextSize = 255;

    ipc::MacBytes nicMac{};       // +0   the interface's own MAC
    ipc::MacBytes spoofedMac{};   // +6   MAC issued to this client there; zero when none
    std::array<char, kTextSize> description{};  // +12  no terminator, zero-filled
    std::array<char, kTextSize> name{};         // +267 same form

    // Stores a text in a 255-byte field: zero-filled, cut at 255 bytes.
    static void SetText(std::array<char, kTextSize>& field, std::string_view text);
    // A field's text, up to its first zero byte or all 255 bytes.
    [[nodiscard]] static std::string GetText(const std::array<char, kTextSize>& field);

    void Pack(std::span<std::uint8_t, kSize> out) const;
    [[nodiscard]] static sSpoofedMAC Unpack(std::span<const std::uint8_t, kSize> in);

    friend bool operator==(const sSpoofedMAC&, const sSpoofedMAC&) = default;
};

namespace ipc {

// At most this many records fit the 16-bit length of one list message.
inline constexpr std::size_t kMaxNicRecords = kMaxPayload / sSpoofedMAC::kSize;   // 125

// A whole IPC_GET_NIC_LIST_RSP with the first 125 records at most, so the
// length field always covers the records behind it.
[[nodiscard]] std::vector<std::uint8_t> BuildNicListRsp(std::span<const sSpoofedMAC> records);
// The L / 522 whole records of a list payload, in order.
[[nodiscard]] std::vector<sSpoofedMAC> ParseNicListRsp(std::span<const std::uint8_t> payload);

} // namespace ipc
