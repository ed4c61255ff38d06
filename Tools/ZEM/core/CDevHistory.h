#pragma once
// One record of the device history: what the program remembers of a remote
// device, keyed by its MAC text. Texts are UTF-16, as the history file holds them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

struct CDevHistory
{
    std::u16string macAddress;   // "%02X:%02X:..." ; equals the record's key
    std::u16string deviceName;
    std::u16string password;     // secret: as the user typed it, or the placeholder
    std::u16string networkName;  // the chip family's default name, or "UnknownNetworkname"
    std::u16string lastSeen;     // "%02d:%02d:%02d", local time, no date
    std::u16string vendor;
    std::u16string firmware;
    std::u16string txRate;       // Mbit/s, "%d"
    std::u16string rxRate;       // Mbit/s, "%d"
    std::array<uint8_t, 16> nmk{};  // secret: key of the network in networkName

    bool operator==(const CDevHistory&) const = default;
};

// The nine texts in file order; every walk over them (file, getters,
// setters) goes through this table.
enum class eHistoryField : uint8_t
{
    MacAddress,
    DeviceName,
    Password,
    NetworkName,
    LastSeen,
    Vendor,
    Firmware,
    TxRate,
    RxRate,
};

inline constexpr std::array<std::u16string CDevHistory::*, 9> kHistoryTextFields = {
    &CDevHistory::macAddress, &CDevHistory::deviceName, &CDevHistory::password,
    &CDevHistory::networkName, &CDevHistory::lastSeen, &CDevHistory::vendor,
    &CDevHistory::firmware, &CDevHistory::txRate, &CDevHistory::rxRate,
};

inline std::u16string& HistoryText(CDevHistory& record, eHistoryField field)
{
    return record.*kHistoryTextFields[static_cast<size_t>(field)];
}
inline const std::u16string& HistoryText(const CDevHistory& record, eHistoryField field)
{
    return record.*kHistoryTextFields[static_cast<size_t>(field)];
}
