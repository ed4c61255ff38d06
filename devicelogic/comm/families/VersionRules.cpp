#include "devicelogic/comm/families/VersionRules.h"

#include <cctype>
#include <string_view>

#include "devicelogic/comm/frames/MMEFrame.h"

namespace mme {
namespace {

constexpr size_t kOffSmallId = 21;
constexpr size_t kOffText = 23;
constexpr size_t kOffLongIdBoot = 88;
constexpr size_t kOffLongIdBrivo = 152;
constexpr size_t kOffLongIdCaldra = 277;

using Id = std::optional<DeviceChipId>;

Id OskelRule(const FrameReader& r)
{
    auto id = r.U8(kOffSmallId);
    return id ? Id(*id) : std::nullopt;
}

Id BrivoRule(const FrameReader& r, bool boot)
{
    // A long identifier missing from a short confirm is simply not accepted.
    auto longId = r.U32(boot ? kOffLongIdBoot : kOffLongIdBrivo);
    if (longId && IsAcceptedByRule(static_cast<DeviceChipId>(*longId), kRuleBrivo)) {
        return static_cast<DeviceChipId>(*longId);
    }
    return OskelRule(r);
}

// A small identifier from 32 on announces one at 277: taken when `accepted`
// names it, else the Brivo rule decides. A frame cut before 277 is a
// truncated confirm, not an older chip.
Id AnnouncedIdRule(const FrameReader& r, bool boot, VersionRule accepted)
{
    auto longId = r.U32(kOffLongIdCaldra);
    if (!longId) {
        return std::nullopt;
    }
    if (IsAcceptedByRule(static_cast<DeviceChipId>(*longId), accepted)) {
        return static_cast<DeviceChipId>(*longId);
    }
    return BrivoRule(r, boot);
}

Id CaldraRule(const FrameReader& r, bool boot)
{
    auto small = r.U8(kOffSmallId);
    if (!small) {
        return std::nullopt;
    }
    if (boot) {
        if (*small == 3) {
            return BrivoRule(r, boot);
        }
        auto longId = r.U32(kOffLongIdBoot);
        return longId ? Id(static_cast<DeviceChipId>(*longId)) : std::nullopt;
    }
    if (*small < 32) {
        return BrivoRule(r, boot);
    }
    return AnnouncedIdRule(r, boot, kRuleCaldra);
}

Id EttrinRule(const FrameReader& r, bool boot)
{
    if (boot) {
        return CaldraRule(r, boot);
    }
    auto small = r.U8(kOffSmallId);
    if (!small) {
        return std::nullopt;
    }
    if (*small < 32) {
        return BrivoRule(r, boot);
    }
    if (*small < 48) {
        return CaldraRule(r, boot);
    }
    return AnnouncedIdRule(r, boot, kRuleEttrin);
}

} // namespace

bool IsBootloaderText(std::span<const uint8_t> frame)
{
    constexpr std::string_view kWord = "bootloader";
    if (frame.size() <= kOffText) {
        return false;
    }
    size_t i = 0;
    for (; kOffText + i < frame.size() && frame[kOffText + i] != 0; ++i) {
        if (i >= kWord.size() ||
            std::tolower(static_cast<unsigned char>(frame[kOffText + i])) != kWord[i]) {
            return false;
        }
    }
    return i == kWord.size();
}

std::optional<DeviceChipId> ChipIdFromVersionConfirm(std::span<const uint8_t> frame, VersionRuleKind rule)
{
    FrameReader r(frame);
    const bool boot = IsBootloaderText(frame);
    switch (rule) {
    case VersionRuleKind::Oskel:
        return OskelRule(r);
    case VersionRuleKind::Brivo:
        return BrivoRule(r, boot);
    case VersionRuleKind::Caldra:
        return CaldraRule(r, boot);
    case VersionRuleKind::Ettrin:
        return EttrinRule(r, boot);
    }
    return std::nullopt;
}

} // namespace mme
