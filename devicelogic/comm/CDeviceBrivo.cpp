#include "devicelogic/comm/CDeviceBrivo.h"

#include "devicelogic/comm/StationEntries.h"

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
    FrameReader r(frame);
    auto nid = r.Bytes(31, 7);
    auto mac = r.Mac(44);
    auto pageCount = r.U8(27);
    auto last = r.U8(52);
    if (!nid || !mac || !pageCount || !last) {
        return MME_WRONG_CONFIRM;
    }
    info.netField3 = frame[26];
    info.netField4 = frame[30];
    std::copy(nid->begin(), nid->end(), std::begin(info.nid));
    info.snid = frame[39];
    info.tei = frame[40];
    info.role = frame[43];
    info.mac = *mac;
    info.netField1 = frame[50];
    info.netField2 = frame[51];
    info.ccoTei = frame[52];
    // Only the entries the frame really holds count; a cut page ends the paging.
    const size_t got = AppendStationsV1(frame, 60, *pageCount, false, info.stations);
    info.stationCount += static_cast<uint32_t>(got);
    const uint32_t next = info.stationCount + 1;
    nextIndex = (got < kStationsPerPage || next >= 254) ? 0 : static_cast<uint8_t>(next);
    return MME_OK;
}

int CDeviceBrivo::ParseNetworkInfoConfirm(std::span<const uint8_t> frame, sNetworkInfo& info) const
{
    FrameReader r(frame);
    auto nid = r.Bytes(28, 7);
    auto mac = r.Mac(44);
    auto count = r.U8(54);
    if (!HasType(frame, MMTYPE_NETWORK_INFO_REQ + 1) || !nid || !mac || !count) {
        return MME_WRONG_CONFIRM;
    }
    std::copy(nid->begin(), nid->end(), std::begin(info.nid));
    info.snid = frame[37];
    info.tei = frame[38];
    info.role = frame[43];
    info.mac = *mac;
    info.ccoTei = frame[50];
    AppendStationsV1(frame, 60, *count, true, info.stations);
    return MME_OK;
}
