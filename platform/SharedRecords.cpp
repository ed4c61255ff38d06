#include "SharedRecords.h"

#include <algorithm>
#include <cstring>

namespace {

// Text length as stored in a record, kept inside the 255-byte field.
size_t ClampedLength(int32_t length)
{
    return static_cast<size_t>(std::clamp(length, int32_t{0}, int32_t{kRecordTextSize}));
}

std::string BoundedText(const char* text, size_t size)
{
    return std::string(text, strnlen(text, size));
}

} // namespace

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
    std::memset(version, 0, sizeof version);
    std::memcpy(version, other.version, ClampedLength(other.versionLength));
    return *this;
}

std::string sDeviceInfo::VersionText() const
{
    return BoundedText(version, ClampedLength(versionLength));
}

void sDeviceInfo::SetVersion(const std::string& text)
{
    std::memset(version, 0, sizeof version);
    const size_t n = std::min(text.size(), sizeof version);
    std::memcpy(version, text.data(), n);
    versionLength = static_cast<int32_t>(n);
}

std::string sNICInfo::DescriptionText() const
{
    return BoundedText(description, sizeof description);
}

std::string sNICInfo::NameText() const
{
    return BoundedText(name, sizeof name);
}
