#include "devicelogic/comm/CDeviceCaldra.h"

int CDeviceCaldra::ParseGetVersionConfirm(std::span<const uint8_t> frame, sDeviceInfo& info) const
{
    return ParseVersionByRule(frame, info, mme::VersionRuleKind::Caldra);
}
