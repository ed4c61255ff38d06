#pragma once
// Brivo family: the long chip identifier and the version-1 forms of the
// network-information and station-list messages.

#include "devicelogic/comm/families/CDeviceOskel.h"

class CDeviceBrivo : public CDeviceOskel {
public:
    using CDeviceOskel::CDeviceOskel;
    ChipFamily Family() const override { return ChipFamily::Brivo; }
    int GetPIBLength() const override { return 16440; }
    [[nodiscard]] int ParseGetVersionConfirm(std::span<const uint8_t> frame, sDeviceInfo& info) const override;
    [[nodiscard]] int BuildNetworkInfoRequest(const _MacAddress& source, const _MacAddress& destination,
                                              MMEFrameBuffer& frame) const override;
    [[nodiscard]] int BuildStationListRequest(const _MacAddress& source, const _MacAddress& destination,
                                              uint8_t startIndex, MMEFrameBuffer& frame) const override;
    [[nodiscard]] int ParseStationListConfirm(std::span<const uint8_t> frame, sNetworkInfo& info,
                                              uint8_t& nextIndex) const override;
    [[nodiscard]] int ParseNetworkInfoConfirm(std::span<const uint8_t> frame, sNetworkInfo& info) const override;
};
