// CDeviceMMEManager: a local device's station list page by page, restart,
// factory defaults and device-property writes.
#include "devicelogic/comm/engine/CDeviceMMEManager.h"

#include <set>

namespace {

// Pages of 60 from the indices 0, 61, 121, 181, 241 reach the 254 limit.
constexpr int kMaxStationPages = 5;

} // namespace

int CDeviceMMEManager::GetRemoteDeviceList(const sDeviceSelection& selection, sNetworkInfo& info)
{
    if (m_timings.profile == CommProfile::TestRunner) {
        return ReadNetworkInfo(selection, info);
    }
    uint8_t start = 0;
    return GetStationList(selection, start, info);
}

int CDeviceMMEManager::GetStationList(const sDeviceSelection& selection, uint8_t& startIndex, sNetworkInfo& info)
{
    _MacAddress spoofed;
    if (!GetSpoofedMac(selection.nicMac, spoofed)) {
        return MME_UNKNOWN_NIC;
    }
    if (startIndex == 0) {
        info.stations.clear();
        info.stationCount = 0;
    }
    std::set<std::string> seen;
    for (const sRemoteDeviceInfo& station : info.stations) {
        seen.insert(station.stationMac.ToString());
    }
    int result = MME_OK;
    for (int page = 0;; ++page) {
        if (page == kMaxStationPages) {
            result = MME_FAIL; // more pages than a list can have
            break;
        }
        const uint8_t asked = startIndex;
        const size_t before = info.stations.size();
        uint8_t next = 0;
        result = Transact(
            selection.nicMac, selection.deviceMac, selection.deviceId, "", m_timings.shortWindow,
            [asked](const CDeviceOskel& family, const _MacAddress& src, const _MacAddress& dst,
                    MMEFrameBuffer& frame) { return family.BuildStationListRequest(src, dst, asked, frame); },
            [&](const CDeviceOskel& family, std::span<const uint8_t> confirm) {
                return family.ParseStationListConfirm(confirm, info, next);
            });
        // A silent page or one of another type ends the list instead of being asked for again.
        if (result != MME_OK) {
            break;
        }
        bool repeated = next != 0 && next <= asked;
        for (size_t i = before; i < info.stations.size(); ++i) {
            repeated = !seen.insert(info.stations[i].stationMac.ToString()).second || repeated;
        }
        if (repeated) {
            result = MME_FAIL; // a device that answers with a page it gave before
            break;
        }
        startIndex = next;
        if (startIndex == 0) {
            break;
        }
    }
    MarkStations(selection, info);
    return result;
}

int CDeviceMMEManager::ReadNetworkInfo(const sDeviceSelection& selection, sNetworkInfo& info)
{
    info.stations.clear();
    info.stationCount = 0;
    const int result = Transact(
        selection.nicMac, selection.deviceMac, selection.deviceId, "", m_timings.shortWindow,
        [](const CDeviceOskel& family, const _MacAddress& src, const _MacAddress& dst, MMEFrameBuffer& frame) {
            return family.BuildNetworkInfoRequest(src, dst, frame);
        },
        [&info](const CDeviceOskel& family, std::span<const uint8_t> confirm) {
            return family.ParseNetworkInfoConfirm(confirm, info);
        });
    info.stationCount = static_cast<uint32_t>(info.stations.size());
    MarkStations(selection, info);
    return result;
}

void CDeviceMMEManager::MarkStations(const sDeviceSelection& selection, sNetworkInfo& info)
{
    for (sRemoteDeviceInfo& station : info.stations) {
        if (selection.tagStations) {
            station.localMac = selection.deviceMac;
            continue;
        }
        // A station that is also one of this computer's local devices.
        std::lock_guard lock(m_localLock);
        if (m_localDevices.count(station.stationMac.ToString()) != 0) {
            station.localMac = station.stationMac;
        }
    }
}

int CDeviceMMEManager::ResetDevice(const sDeviceSelection& selection)
{
    ReportStatus(0, "Resetting the device...");
    // A device confirms before it restarts: silence means the request was not taken.
    return StatusRequest(selection, mme::MMTYPE_RESET_REQ + 1,
                         [](const CDeviceOskel& family, const _MacAddress& src, const _MacAddress& dst,
                            MMEFrameBuffer& frame) { return family.BuildResetRequest(src, dst, frame); });
}

int CDeviceMMEManager::FactoryDefaults(const sDeviceSelection& selection)
{
    ReportStatus(0, "Resetting the device to factory defaults...");
    return StatusRequest(selection, mme::MMTYPE_FACTORY_DEFAULTS_REQ + 1,
                         [](const CDeviceOskel& family, const _MacAddress& src, const _MacAddress& dst,
                            MMEFrameBuffer& frame) { return family.BuildFactoryDefaultsRequest(src, dst, frame); });
}

int CDeviceMMEManager::SetDeviceProperty(const sDeviceSelection& selection, const sDeviceProperty& property)
{
    ReportStatus(0, m_timings.profile == CommProfile::TestRunner ? "Setting the device property..."
                                                                 : "Setting device property...");
    return StatusRequest(selection, mme::MMTYPE_SET_PROPERTY_REQ + 1,
                         [&property](const CDeviceOskel& family, const _MacAddress& src, const _MacAddress& dst,
                                     MMEFrameBuffer& frame) {
                             return family.BuildSetPropertyRequest(src, dst, property, frame);
                         });
}

int CDeviceMMEManager::StatusRequest(const sDeviceSelection& selection, uint16_t confirmType, const BuildFn& build)
{
    // The confirm's status byte: a device that refused gives it back non-zero;
    // no confirm at all stays 25.
    return Transact(selection.nicMac, selection.deviceMac, selection.deviceId, "", m_timings.shortWindow, build,
                    [confirmType](const CDeviceOskel& family, std::span<const uint8_t> confirm) {
                        return family.ParseStatusConfirm(confirm, confirmType);
                    });
}
