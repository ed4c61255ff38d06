#include "devicelogic/comm/frames/StationEntries.h"

#include <algorithm>

#include "devicelogic/comm/frames/MMEFrame.h"

namespace mme {
namespace {

size_t WholeEntries(std::span<const uint8_t> frame, size_t offset, size_t count, size_t width)
{
    if (offset >= frame.size()) {
        return 0;
    }
    return std::min(count, (frame.size() - offset) / width);
}

sRemoteDeviceInfo NewRecord(bool fresh)
{
    sRemoteDeviceInfo r;
    if (!fresh) {
        r.chipId = 0;
    }
    return r;
}

} // namespace

size_t AppendStationsV0(std::span<const uint8_t> frame, size_t offset, size_t count, bool fresh,
                        std::vector<sRemoteDeviceInfo>& out)
{
    const size_t n = WholeEntries(frame, offset, count, kStationEntryV0);
    for (size_t i = 0; i < n; ++i) {
        auto e = frame.subspan(offset + i * kStationEntryV0, kStationEntryV0);
        sRemoteDeviceInfo r = NewRecord(fresh);
        r.stationMac = MacAt(e, 0);
        r.tei = e[6];
        r.bridgedMac = MacAt(e, 7);
        r.txRate = e[13];
        r.rxRate = e[14];
        out.push_back(std::move(r));
    }
    return n;
}

size_t AppendStationsV1(std::span<const uint8_t> frame, size_t offset, size_t count, bool fresh,
                        std::vector<sRemoteDeviceInfo>& out)
{
    const size_t n = WholeEntries(frame, offset, count, kStationEntryV1);
    for (size_t i = 0; i < n; ++i) {
        auto e = frame.subspan(offset + i * kStationEntryV1, kStationEntryV1);
        sRemoteDeviceInfo r = NewRecord(fresh);
        r.stationMac = MacAt(e, 0);
        r.tei = e[6];
        r.bridgedMac = MacAt(e, 10);
        r.txRate = e[16] | (e[17] << 8);
        r.nibbleLow = e[18] & 0x0F;
        r.nibbleHigh = e[18] >> 4;
        r.rxRate = e[20] | (e[21] << 8);
        out.push_back(std::move(r));
    }
    return n;
}

} // namespace mme
