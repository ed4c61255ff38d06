#pragma once
// The base device family (oldest chips): builds every request and parses
// every confirm in the version-0 forms; later families override what differs.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "devicelogic/comm/ChipTraits.h"
#include "devicelogic/comm/CommRecords.h"
#include "devicelogic/comm/DeviceProperty.h"
#include "devicelogic/comm/MMEFrame.h"
#include "devicelogic/comm/MMEResult.h"
#include "devicelogic/comm/VersionRules.h"

using MMEFrameBuffer = std::vector<uint8_t>;
using NetworkKeyView = std::span<const uint8_t, 16>;

class CDeviceOskel {
public:
    CDeviceOskel() = default;
    virtual ~CDeviceOskel() = default;
    CDeviceOskel(const CDeviceOskel&) = delete;
    CDeviceOskel& operator=(const CDeviceOskel&) = delete;

    virtual ChipFamily Family() const { return ChipFamily::Oskel; }

    virtual std::optional<mme::MMEHeader> ParseMMEHeader(std::span<const uint8_t> frame) const;
    virtual bool IsRequestMMType(uint16_t mmType) const { return mmType <= mme::MMTYPE_GET_VERSION_REQ; }
    virtual bool IsGetVersionConfirm(uint16_t mmType) const { return mmType == mme::MMTYPE_GET_VERSION_CNF; }
    virtual int GetMaxReadChunk() const { return 1024; }
    virtual int GetPIBLength() const { return 16252; }

    [[nodiscard]] virtual int BuildGetVersionRequest(const _MacAddress& source, const _MacAddress& destination,
                                                     MMEFrameBuffer& frame) const;
    // Fills deviceId, versionLength, version and deviceMac; 1 for another
    // type, 10 when a field the rule needs lies outside the frame.
    [[nodiscard]] virtual int ParseGetVersionConfirm(std::span<const uint8_t> frame, sDeviceInfo& info) const;

    [[nodiscard]] virtual int BuildNetworkInfoRequest(const _MacAddress& source, const _MacAddress& destination,
                                                      MMEFrameBuffer& frame) const;
    [[nodiscard]] virtual int BuildStationListRequest(const _MacAddress& source, const _MacAddress& destination,
                                                      uint8_t startIndex, MMEFrameBuffer& frame) const;

    [[nodiscard]] virtual int BuildSetLocalKeyRequest(const _MacAddress& source, const _MacAddress& destination,
                                                      NetworkKeyView nmk, MMEFrameBuffer& frame) const;
    [[nodiscard]] virtual int BuildSetRemoteKeyRequest(const _MacAddress& source, const _MacAddress& destination,
                                                       NetworkKeyView nmk, const _MacAddress& remote,
                                                       NetworkKeyView dak, MMEFrameBuffer& frame) const;
    // The status byte; 10 for another type or a frame without one.
    [[nodiscard]] virtual int ParseSetKeyConfirm(std::span<const uint8_t> frame) const;

    [[nodiscard]] virtual int BuildResetRequest(const _MacAddress& source, const _MacAddress& destination,
                                                MMEFrameBuffer& frame) const;
    [[nodiscard]] virtual int BuildFactoryDefaultsRequest(const _MacAddress& source,
                                                          const _MacAddress& destination,
                                                          MMEFrameBuffer& frame) const;
    // 3 when the payload length exceeds the record's payload.
    [[nodiscard]] virtual int BuildSetPropertyRequest(const _MacAddress& source, const _MacAddress& destination,
                                                      const sDeviceProperty& property, MMEFrameBuffer& frame) const;

protected:
    // The shared version-confirm engine; each family passes its rule.
    int ParseVersionByRule(std::span<const uint8_t> frame, sDeviceInfo& info, mme::VersionRuleKind rule) const;
};
