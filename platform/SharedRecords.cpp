#include "SharedRecords.h"

#include <algorithm>
#include <cstring>

namespace {

// Bytes of a field that a stored length covers, kept inside the field.
size_t ClampedLength(int32_t length)
{
    return static_cast<size_t>(std::clamp(length, int32_t{0}, int32_t{kRecordTextSize}));
}

} // namespace

std::string RecordText(const RecordTextField& field, int32_t length)
{
    return std::string(field, strnlen(field, ClampedLength(length)));
}

void CopyRecordText(RecordTextField& to, const RecordTextField& from, int32_t length)
{
    const size_t n = ClampedLength(length);
    std::memcpy(to, from, n);
    std::memset(to + n, 0, sizeof to - n);
}

int32_t StoreRecordText(RecordTextField& field, std::string_view text)
{
    const size_t n = std::min(text.size(), sizeof field);
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, sizeof field - n);
    return static_cast<int32_t>(n);
}

sDeviceInfo::sDeviceInfo(const sDeviceInfo& other)
{
    *this = other;
}

sDeviceInfo& sDeviceInfo::operator=(const sDeviceInfo& other)
{
    if (this == &other) {
        return *this;
    }
    deviceMac = other.deviceMac;
    nicMac = other.nicMac;
    deviceId = other.deviceId;
    versionLength = other.versionLength;
    CopyRecordText(version, other.version, other.versionLength);
    return *this;
}

std::string sDeviceInfo::VersionText() const
{
    return RecordText(version, versionLength);
}

void sDeviceInfo::SetVersion(const std::string& text)
{
    versionLength = StoreRecordText(version, text);
}

std::string sNICInfo::DescriptionText() const
{
    return RecordText(description);
}

std::string sNICInfo::NameText() const
{
    return RecordText(name);
}
