#include "devicelogic/comm/families/CDeviceBrivo.h"

#include "devicelogic/comm/frames/StationEntries.h"

using namespace mme;

namespace {
constexpr size_t kNetworkInfoV1Length = 24;
constexpr size_t kStationListV1Length = 28;
constexpr uint8_t kStationsPerPage = 60;
constexpr NetworkBlockLayout kStationListV1Block{31, 39, 40, 43, 44, 52};
constexpr NetworkBlockLayout kNetworkInfoV1Block{28, 37, 38, 43, 44, 50};
constexpr size_t kNetworkInfoV1Networks = 27;
} // namespace

int CDeviceBrivo::ParseGetVersionConfirm(std::span<const uint8_t> frame, sDeviceInfo& info) const
{
    return ParseVersionByRule(frame, info, VersionRuleKind::Brivo);
}

int CDeviceBrivo::BuildNetworkInfoRequest(const _MacAddress& source, const _MacAddress& destination,
                                          MMEFrameBuffer& frame) const
{
    return Build(frame, [&] { return NewFrame(Length(kNetworkInfoV1Length, 1498), source, destination, 1, MMTYPE_NETWORK_INFO_REQ); });
}

int CDeviceBrivo::BuildStationListRequest(const _MacAddress& source, const _MacAddress& destination,
                                          uint8_t startIndex, MMEFrameBuffer& frame) const
{
    return Build(frame, [&] {
        auto f = NewFrame(kStationListV1Length, source, destination, 1, MMTYPE_STATION_LIST_REQ);
        f[26] = startIndex;
        f[27] = kStationsPerPage;
        return f;
    });
}

int CDeviceBrivo::ParseStationListConfirm(std::span<const uint8_t> frame, sNetworkInfo& info,
                                          uint8_t& nextIndex) const
{
    nextIndex = 0;
    if (!HasType(frame, MMTYPE_STATION_LIST_REQ + 1)) {
        return MME_FAIL;
    }
    // The block reaches byte 52: every byte read below lies before it.
    auto pageCount = FrameReader(frame).U8(27);
    if (!pageCount || !ReadNetworkBlock(frame, kStationListV1Block, info)) {
        return MME_WRONG_CONFIRM;
    }
    info.netField1 = frame[50];
    info.netField2 = frame[51];
    info.netField3 = frame[26];
    info.netField4 = frame[30];
    // Only the entries the frame really holds count; a cut page ends the paging.
    const size_t got = AppendStationsV1(frame, 60, *pageCount, false, info.stations);
    info.stationCount += static_cast<uint32_t>(got);
    const uint32_t next = info.stationCount + 1;
    nextIndex = (got < kStationsPerPage || next >= 254) ? 0 : static_cast<uint8_t>(next);
    return MME_OK;
}

int CDeviceBrivo::ParseNetworkInfoConfirm(std::span<const uint8_t> frame, sNetworkInfo& info) const
{
    const auto networks = NetworkCount(frame, kNetworkInfoV1Networks);
    if (!networks) {
        return MME_WRONG_CONFIRM;
    }
    if (*networks == 0) {
        return MME_OK; // in no network: nothing follows the count, no station to list
    }
    auto count = FrameReader(frame).U8(54);
    if (!count || !ReadNetworkBlock(frame, kNetworkInfoV1Block, info)) {
        return MME_WRONG_CONFIRM;
    }
    AppendStationsV1(frame, 60, *count, true, info.stations);
    return MME_OK;
}
