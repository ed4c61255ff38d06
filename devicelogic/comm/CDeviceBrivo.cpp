#include "devicelogic/comm/CDeviceBrivo.h"

#include <new>

using namespace mme;

namespace {
constexpr size_t kNetworkInfoV1Length = 24;
constexpr size_t kStationListV1Length = 28;
constexpr uint8_t kStationsPerPage = 60;
} // namespace

int CDeviceBrivo::ParseGetVersionConfirm(std::span<const uint8_t> frame, sDeviceInfo& info) const
{
    return ParseVersionByRule(frame, info, VersionRuleKind::Brivo);
}

int CDeviceBrivo::BuildNetworkInfoRequest(const _MacAddress& source, const _MacAddress& destination,
                                          MMEFrameBuffer& frame) const
{
    try {
        frame = NewFrame(kNetworkInfoV1Length, source, destination, 1, MMTYPE_NETWORK_INFO_REQ);
        return MME_OK;
    } catch (const std::bad_alloc&) {
        frame.clear();
        return 2;
    }
}

int CDeviceBrivo::BuildStationListRequest(const _MacAddress& source, const _MacAddress& destination,
                                          uint8_t startIndex, MMEFrameBuffer& frame) const
{
    try {
        frame = NewFrame(kStationListV1Length, source, destination, 1, MMTYPE_STATION_LIST_REQ);
        frame[26] = startIndex;
        frame[27] = kStationsPerPage;
        return MME_OK;
    } catch (const std::bad_alloc&) {
        frame.clear();
        return 2;
    }
}
