#include "devicelogic/comm/families/CDeviceEttrin.h"

int CDeviceEttrin::ParseGetVersionConfirm(std::span<const uint8_t> frame, sDeviceInfo& info) const
{
    return ParseVersionByRule(frame, info, mme::VersionRuleKind::Ettrin);
}
