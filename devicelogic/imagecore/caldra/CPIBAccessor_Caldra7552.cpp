// CPIBAccessor_Caldra: list 8116 and the events (group 7552 and the flags
// 8064 are the shared group's).
#include "devicelogic/imagecore/caldra/CPIBAccessor_Caldra.h"

#include <algorithm>
#include <array>

#include "devicelogic/imagecore/ByteOrder.h"

namespace halvex {

namespace {

constexpr uint32_t kList8116Head = 8112; // enable byte, a byte, u16 count
constexpr uint32_t kList8116 = 8116;
constexpr uint32_t kList8116Slots = 64;
constexpr uint32_t kList8116Writable = 63; // slot 63 is refused
constexpr uint32_t kEvents = 8660;
constexpr uint32_t kEventSize = 6;
constexpr uint32_t kEventCount = 8;
constexpr std::array<std::string_view, 3> kEventNames{
    "Host Interface Ready",
    "PLC Tx/Rx Ready",
    "AVLN Member and Peers Available",
};

} // namespace

PIBStatus CPIBAccessor_Caldra::SetEntry8116(uint16_t slot, uint32_t a, uint32_t b)
{
    std::span<uint8_t> list;
    if (const PIBStatus s = GatedBytes(kList8116, kList8116Slots * 8, list); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (slot >= kList8116Writable) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    StoreLe32(list.data() + slot * 8, a);
    StoreLe32(list.data() + slot * 8 + 4, b);
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBAccessor_Caldra::GetEntry8116(uint32_t slot, uint32_t& a, uint32_t& b) const
{
    std::span<uint8_t> list;
    if (const PIBStatus s = GatedBytes(kList8116Head, 4 + kList8116Slots * 8, list); s != PIBStatus::PIB_OK) {
        return s;
    }
    const uint32_t count = LoadLe16(list.data() + 2);
    if (list[0] == 0 || count == 0 || count > kList8116Slots || slot >= count) {
        return PIBStatus::PIB_FIELD_ABSENT;
    }
    a = LoadLe32(list.data() + 4 + slot * 8);
    b = LoadLe32(list.data() + 4 + slot * 8 + 4);
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBAccessor_Caldra::SetEventEntry8660(uint32_t index, std::span<const uint8_t, 6> value)
{
    std::span<uint8_t> events;
    if (const PIBStatus s = GatedBytes(kEvents, kEventCount * kEventSize, events); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (index >= kEventCount) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    std::copy(value.begin(), value.end(), events.begin() + index * kEventSize);
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBAccessor_Caldra::GetEventEntry8660(uint32_t index, std::span<uint8_t, 6> value,
                                                 std::string_view* name) const
{
    std::span<uint8_t> events;
    if (const PIBStatus s = GatedBytes(kEvents, kEventCount * kEventSize, events); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (index >= kEventCount) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    const auto entry = events.subspan(index * kEventSize, kEventSize);
    std::copy(entry.begin(), entry.end(), value.begin());
    if (name == nullptr) {
        return PIBStatus::PIB_OK;
    }
    if (index >= kEventNames.size()) {
        return PIBStatus::PIB_BAD_INDEX; // the value is handed out all the same
    }
    *name = kEventNames[index];
    return PIBStatus::PIB_OK;
}

} // namespace halvex
