#include "devicelogic/logic/accesspoint/LldpFrame.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

constexpr size_t kTlvStart = 14;
constexpr std::string_view kOwnIdentity = "ORV ZEM";
constexpr std::string_view kAccessPointIdentity = "Quarvelist";

bool StartsIgnoringCase(std::string_view text, std::string_view head)
{
    return text.size() >= head.size() &&
           std::equal(head.begin(), head.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

} // namespace

std::optional<std::span<const uint8_t>> FindLLDPTLV(std::span<const uint8_t> frame, uint8_t type, int n)
{
    size_t at = kTlvStart;
    int seen = 0;
    // Each step moves at least two bytes, so the walk ends with the frame.
    while (at + 2 <= frame.size()) {
        const uint8_t tlvType = frame[at] >> 1;
        const size_t length = (static_cast<size_t>(frame[at] & 1) << 8) | frame[at + 1];
        if (tlvType == kLldpTlvEnd || length > frame.size() - at - 2) {
            break;
        }
        const auto value = frame.subspan(at + 2, length);
        if (tlvType == type && ++seen == n) {
            return value;
        }
        at += 2 + length;
    }
    return std::nullopt;
}

eLldpVerdict ParseAPAnnouncement(std::span<const uint8_t> frame, sLldpAnnouncement& out)
{
    if (frame.size() < kTlvStart) {
        return eLldpVerdict::Short;
    }
    const auto description = FindLLDPTLV(frame, kLldpTlvSystemDescription, 1);
    if (!description) {
        return eLldpVerdict::NoDescription;
    }
    const size_t textLength = std::min(description->size(), kLldpTextMax);
    const std::string_view text(reinterpret_cast<const char*>(description->data()), textLength);
    if (StartsIgnoringCase(text, kOwnIdentity)) {
        return eLldpVerdict::OwnIdentity;
    }
    if (!StartsIgnoringCase(text, kAccessPointIdentity)) {
        return eLldpVerdict::NotAccessPoint;
    }

    out = sLldpAnnouncement{};
    out.apMac = _MacAddress(frame.subspan<6, 6>());
    out.text = text;
    for (int n = 1;; ++n) {
        const auto tlv = FindLLDPTLV(frame, kLldpTlvManagementAddress, n);
        if (!tlv) {
            break;
        }
        // Address string: its length (subtype + 4 bytes), subtype 1 = IPv4.
        if (tlv->size() < 6 || (*tlv)[0] != 5 || (*tlv)[1] != 1) {
            continue;
        }
        const uint32_t address = (static_cast<uint32_t>((*tlv)[2]) << 24) | (static_cast<uint32_t>((*tlv)[3]) << 16) |
                                 (static_cast<uint32_t>((*tlv)[4]) << 8) | (*tlv)[5];
        if (address != 0) {
            out.addresses.push_back(address);
        }
    }
    return eLldpVerdict::Accepted;
}
