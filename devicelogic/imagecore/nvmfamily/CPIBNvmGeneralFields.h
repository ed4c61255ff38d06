#pragma once
// The general fields that the Caldra and Ettrin blocks share at the same
// offsets (284..1025): one implementation both accessors expose with `using`.

#include <array>
#include <cstdint>
#include <span>

#include "devicelogic/imagecore/CPIBAccessorBase.h"

namespace halvex {

// One 5-byte entry of the list at 640 (entry numbers 1..32).
struct sFiveByteEntry {
    uint8_t byte0 = 0;
    uint16_t word1 = 0;
    uint8_t byte3 = 0;
    uint8_t byte4 = 0;
};

// The fields of one 12-byte entry at 806 + 12 * index (index 0..7).
enum class Entry806Field : uint8_t {
    Flag0,   // +0 the byte as given, read as set when not 0
    Byte1,   // +1 any byte, read as set only when 1
    Flag2,   // +2..+4 inverted: stored 1 for false, 0 for true
    Flag3,
    Flag4,
    Byte5,   // +5 any byte
    Byte6,   // +6 0..2
    Byte7,   // +7 0..1
    Byte8,   // +8 any byte
    Nibble9, // +9 low 4 bits, high 4 written 0
};

class CPIBNvmGeneralFields : public CPIBAccessorBase {
public:
    static constexpr uint32_t kEntryCount640 = 640;
    static constexpr uint32_t kEntries641 = 641;
    static constexpr uint32_t kFiveByteEntrySize = 5;
    static constexpr uint32_t kFiveByteEntryCapacity = 32;
    static constexpr uint32_t kEntries806 = 806;
    static constexpr uint32_t kEntry806Size = 12;
    static constexpr uint32_t kEntry806Count = 8;
    static constexpr uint32_t kText292 = 292;
    static constexpr uint32_t kText292Size = 16;
    // The multicast list area only the parameter-block manager touches.
    static constexpr uint32_t kMulticastArea = 1028;
    static constexpr uint32_t kMulticastAreaSize = 648;

    // Byte 3 at most 32 and byte 4 at most 1.
    [[nodiscard]] static bool CheckFiveByteEntry(const sFiveByteEntry& entry);
    // The whole-image rule both families share: the common header rule and
    // the list at 640. A block shorter than the bytes it reads fails.
    [[nodiscard]] static bool ValidateGeneralImage(std::span<const uint8_t> block);

protected:
    using CPIBAccessorBase::CPIBAccessorBase;

    // Copies the text at 292 up to and including its zero byte (16 at most).
    PIBStatus GetText292(std::span<uint8_t, 16> text) const;

    // The device-mode byte (bit 7 set, bits 0..6 one bit per mode type).
    PIBStatus SetModeFlagAt(uint32_t offset, bool on);
    PIBStatus IsModeSetAt(uint32_t offset, bool& out) const;
    PIBStatus GetModeAt(uint32_t offset, uint32_t& type) const;
    static uint8_t ModeByte(uint32_t type);

    PIBStatus SetEntries640(uint32_t count, std::span<const sFiveByteEntry> entries);
    PIBStatus SetEntry640(uint32_t number, uint8_t byte0, uint16_t word1, uint8_t byte3, uint8_t byte4);
    PIBStatus GetEntries640(uint32_t& count, std::span<sFiveByteEntry, 32> entries) const;
    PIBStatus GetEntry640(uint32_t number, uint8_t& byte0, uint16_t& word1, uint8_t& byte3, uint8_t& byte4) const;

    PIBStatus SetEntry806(uint32_t index, Entry806Field field, uint32_t value);
    PIBStatus GetEntry806(uint32_t index, Entry806Field field, uint32_t& value) const;
    PIBStatus GetEntry806(uint32_t index, Entry806Field field, bool& value) const;

    PIBStatus SetPair902(uint32_t a, uint32_t b);
    PIBStatus GetPair902(uint32_t& a, uint32_t& b) const;

    // Byte 801: 3 for on, 0 for off; reads as set only when 3.
    PIBStatus SetByte801(bool on);
    PIBStatus GetFlag801(bool& on) const;
    // Areas 396 and 460 by address; null when the gate refuses.
    uint8_t* GetArea396() const;
    uint8_t* GetArea460() const;
};

} // namespace halvex
