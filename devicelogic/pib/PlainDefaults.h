#pragma once
// The default values both plain families' builders write alike: the header
// texts and address, the priorities, the fixed bytes of areas 7820 and 7864,
// and the two address lists of the tail (which differ in one byte).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "devicelogic/imagecore/PIBStatus.h"

namespace halvex {

inline constexpr std::array<uint8_t, 6> kPlainDefaultMac{0x00, 0xB0, 0x52, 0x00, 0x00, 0x01};
inline constexpr std::array<uint8_t, 6> kPlainBroadcastMac{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
inline constexpr std::string_view kPlainDeviceText = "Selmaro HomePlug AV Device";
inline constexpr std::string_view kPlainProductText = "Brasvold Selmaro Enabled Product";
inline constexpr std::string_view kPlainNetworkText = "Selmaro Enabled Network";
inline constexpr std::string_view kPlainTimeZone = "EST5EDT4,M4.1.0/2,M10.5.0/2";
// Priorities by index (area 524) and, per 32 values, of the map at 7865.
inline constexpr std::array<uint8_t, 8> kPlainPriorities{1, 0, 0, 1, 2, 2, 3, 3};
// Byte 1 of the twenty 2-byte entries at 7930.
inline constexpr std::array<uint8_t, 20> kPlainEntries7930{11, 9, 8, 5, 8, 10, 8, 11, 255, 255,
                                                           9,  8, 4, 4, 4, 4,  0, 0,  0,   0};
inline constexpr std::array<uint32_t, 4> kPlainRates528{2000000, 2000000, 300000, 300000};
inline constexpr std::array<uint8_t, 4> kPlainBytes8022{20, 25, 45, 10};

// The group counts of the two address lists.
inline constexpr std::array<uint8_t, 4> kPlainList1Counts{1, 1, 2, 3};
inline constexpr std::array<uint8_t, 4> kPlainList2Counts{1, 2, 2, 0};

// The first address list's ten 20-byte entries (MAC, MAC mask, IPv4
// address, its mask; network byte order), groups 0..3 back to back.
constexpr std::array<uint8_t, 200> PlainDefaultList1()
{
    struct Entry {
        std::array<uint8_t, 6> mac;
        std::array<uint8_t, 6> mask;
        std::array<uint8_t, 4> ip;
        std::array<uint8_t, 4> ipMask;
    };
    constexpr std::array<Entry, 7> kEntries{{
        {{0x01, 0x00, 0x5E, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {{}, {}, {224, 0, 0, 1}, {255, 255, 255, 255}},
        {{}, {}, {224, 0, 0, 0}, {255, 255, 0, 0}},
        {{}, {}, {239, 255, 0, 0}, {255, 255, 0, 0}},
        {{}, {}, {239, 255, 255, 250}, {255, 255, 255, 255}},
        {{}, {}, {224, 0, 0, 252}, {255, 255, 255, 255}},
        {{}, {}, {224, 0, 0, 251}, {255, 255, 255, 255}},
    }};
    std::array<uint8_t, 200> list{};
    for (size_t i = 0; i < kEntries.size(); ++i) {
        const Entry& e = kEntries[i];
        std::copy(e.mac.begin(), e.mac.end(), list.begin() + 20 * i);
        std::copy(e.mask.begin(), e.mask.end(), list.begin() + 20 * i + 6);
        std::copy(e.ip.begin(), e.ip.end(), list.begin() + 20 * i + 12);
        std::copy(e.ipMask.begin(), e.ipMask.end(), list.begin() + 20 * i + 16);
    }
    return list;
}

// The second list's ten 44-byte entries (MAC, MAC mask, IPv6 address, its
// mask). The families differ only in the third byte of the first group-2
// entry's MAC (Brivo 33:33:00:.., Oskel 33:33:80:..).
constexpr std::array<uint8_t, 440> PlainDefaultList2(uint8_t group2MacByte2)
{
    struct Entry {
        std::array<uint8_t, 6> mac;
        std::array<uint8_t, 6> mask;
        std::array<uint8_t, 16> ip;
        std::array<uint8_t, 16> ipMask;
    };
    constexpr std::array<uint8_t, 16> kAllOnes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                               0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const std::array<Entry, 5> entries{{
        {{0x33, 0x33, 0, 0, 0, 0}, {0xFF, 0xFF, 0, 0, 0, 0}, {}, {}},
        {{}, {}, {0xFF, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}, kAllOnes},
        {{}, {}, {0xFF, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}, kAllOnes},
        {{0x33, 0x33, group2MacByte2, 0, 0, 0}, {0xFF, 0xFF, 0x80, 0, 0, 0}, {}, {}},
        {{}, {}, {0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0xFF, 0xF0}},
    }};
    std::array<uint8_t, 440> list{};
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        std::copy(e.mac.begin(), e.mac.end(), list.begin() + 44 * i);
        std::copy(e.mask.begin(), e.mask.end(), list.begin() + 44 * i + 6);
        std::copy(e.ip.begin(), e.ip.end(), list.begin() + 44 * i + 12);
        std::copy(e.ipMask.begin(), e.ipMask.end(), list.begin() + 44 * i + 28);
    }
    return list;
}

// A text zero-padded into a fixed field.
template <size_t N>
constexpr std::array<uint8_t, N> PlainPadded(std::string_view text)
{
    std::array<uint8_t, N> bytes{};
    std::copy_n(text.begin(), std::min(text.size(), N), bytes.begin());
    return bytes;
}

// Keeps the first refusal of a run of setter calls.
struct sFirstFailure {
    PIBStatus status = PIBStatus::PIB_OK;
    void operator()(PIBStatus s)
    {
        if (status == PIBStatus::PIB_OK) {
            status = s;
        }
    }
};

} // namespace halvex
