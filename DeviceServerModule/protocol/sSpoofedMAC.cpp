#include "DeviceServerModule/protocol/sSpoofedMAC.h"

#include <algorithm>

namespace {
constexpr std::size_t kNicMacAt = 0;
constexpr std::size_t kSpoofedMacAt = 6;
constexpr std::size_t kDescriptionAt = 12;
constexpr std::size_t kNameAt = 267;
static_assert(kNameAt + sSpoofedMAC::kTextSize == sSpoofedMAC::kSize);
} // namespace

void sSpoofedMAC::SetText(std::array<char, kTextSize>& field, std::string_view text)
{
    field.fill(0);
    std::copy_n(text.begin(), std::min(text.size(), field.size()), field.begin());
}

std::string sSpoofedMAC::GetText(const std::array<char, kTextSize>& field)
{
    const auto end = std::find(field.begin(), field.end(), '\0');
    return std::string(field.begin(), end);
}

void sSpoofedMAC::Pack(std::span<std::uint8_t, kSize> out) const
{
    std::copy(nicMac.begin(), nicMac.end(), out.begin() + kNicMacAt);
    std::copy(spoofedMac.begin(), spoofedMac.end(), out.begin() + kSpoofedMacAt);
    std::copy(description.begin(), description.end(), out.begin() + kDescriptionAt);
    std::copy(name.begin(), name.end(), out.begin() + kNameAt);
}

sSpoofedMAC sSpoofedMAC::Unpack(std::span<const std::uint8_t, kSize> in)
{
    sSpoofedMAC record;
    std::copy_n(in.begin() + kNicMacAt, 6, record.nicMac.begin());
    std::copy_n(in.begin() + kSpoofedMacAt, 6, record.spoofedMac.begin());
    std::copy_n(in.begin() + kDescriptionAt, kTextSize, record.description.begin());
    std::copy_n(in.begin() + kNameAt, kTextSize, record.name.begin());
    return record;
}

namespace ipc {

std::vector<std::uint8_t> BuildNicListRsp(std::span<const sSpoofedMAC> records)
{
    const std::size_t count = std::min(records.size(), kMaxNicRecords);
    std::vector<std::uint8_t> payload(count * sSpoofedMAC::kSize);
    for (std::size_t i = 0; i < count; ++i) {
        records[i].Pack(std::span<std::uint8_t, sSpoofedMAC::kSize>(payload.data() + i * sSpoofedMAC::kSize,
                                                                    sSpoofedMAC::kSize));
    }
    return BuildMessage(IPC_GET_NIC_LIST_RSP, payload).value();
}

std::vector<sSpoofedMAC> ParseNicListRsp(std::span<const std::uint8_t> payload)
{
    std::vector<sSpoofedMAC> records;
    records.reserve(payload.size() / sSpoofedMAC::kSize);
    for (std::size_t at = 0; at + sSpoofedMAC::kSize <= payload.size(); at += sSpoofedMAC::kSize) {
        records.push_back(sSpoofedMAC::Unpack(
            std::span<const std::uint8_t, sSpoofedMAC::kSize>(payload.data() + at, sSpoofedMAC::kSize)));
    }
    return records;
}

} // namespace ipc
