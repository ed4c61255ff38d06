#pragma once
// What the two plain-file families (Brivo, Oskel) share on top of the engine:
// the area walk, the cross-field rule, and the text and list areas at the
// block's end, one implementation at each family's offsets.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "devicelogic/imagecore/CPIBAccessorBase.h"

namespace halvex {

// One area of a plain block as the validator walks it; a null rule passes.
struct PlainPibArea {
    uint32_t offset;
    uint32_t size;
    bool (*rule)(std::span<const uint8_t> block);
};

// Where a family keeps the hand-written parts of its tail areas.
struct PlainTailLayout {
    uint32_t text1;        // three texts of at most 256 characters
    uint32_t text2;
    uint32_t text3;
    uint32_t bufferLengths; // three u16 lengths of the shared buffer
    uint32_t buffer;       // the shared 2560-byte buffer
    uint32_t textMode;     // address-or-name byte, its 65 bytes behind it
    uint32_t entries5;     // three 5-byte entries
    uint32_t entries66;    // three 66-byte address-or-name entries
    uint32_t list1;        // first address list: 4 group counts, 10 x 20 bytes
    uint32_t list2;        // second address list: 4 group counts, 10 x 44 bytes
    uint32_t text65;       // the 65-character text the Compat twin copies
    bool nullDataWhenOff;  // no source is accepted while the entry is off
};

class CPIBPlainAccessor : public CPIBAccessorBase {
public:
    static constexpr uint32_t kSharedBufferSize = 2560;
    static constexpr uint32_t kTextLimit = 256;
    static constexpr uint32_t kAddressListEntries = 10;
    static constexpr uint32_t kList1EntrySize = 20;
    static constexpr uint32_t kList2EntrySize = 44;
    static constexpr uint32_t kListHeaderSize = 4;

    // The header rule both families share: MAC, bytes 244..246, the NID's
    // level bits, and byte 257 while byte 256 is 1.
    [[nodiscard]] static bool HeaderRule(std::span<const uint8_t> block);
    // Texts 1..3 of at most 256 characters, the buffer lengths at most 2560.
    [[nodiscard]] static bool TextAreaRule(std::span<const uint8_t> block, const PlainTailLayout& layout);
    // Bit 12 of the u16 at 8084 set, byte 256 and byte 257 both 1: the part
    // of the cross-field refusal the families share.
    [[nodiscard]] static bool CrossFieldCommonPart(std::span<const uint8_t> block);
    // The four group counts of an address list at `counts` add up to at most
    // 10; false when they lie outside the block.
    [[nodiscard]] static bool ListCountsFit(std::span<const uint8_t> block, size_t counts);
    // False at the first area that fails its rule or lies outside the block.
    [[nodiscard]] static bool WalkAreas(std::span<const uint8_t> block, std::span<const PlainPibArea> areas);

    // The areas from the header to 11463, laid out alike in both families;
    // each family's area table starts with them. The rules of the areas
    // behind the header belong to their own field groups; until those are
    // built their areas pass.
    static constexpr std::array<PlainPibArea, 18> kLeadingAreas{{
        {12, 256, &HeaderRule},
        {268, 128, nullptr},
        {396, 96, nullptr},
        {492, 32, nullptr},
        {524, 2048, nullptr},
        {2572, 4927, nullptr},
        {7499, 193, nullptr},
        {7692, 128, nullptr},
        {7820, 44, nullptr},
        {7864, 128, nullptr},
        {7992, 64, nullptr},
        {8056, 16, nullptr},
        {8072, 64, nullptr},
        {8136, 64, nullptr},
        {8200, 2048, nullptr},
        {10248, 640, nullptr},
        {10888, 512, nullptr},
        {11400, 64, nullptr},
    }};
    // A family's area table: the leading areas, then its own from 11464.
    template <size_t N>
    static constexpr std::array<PlainPibArea, kLeadingAreas.size() + N> WithLeadingAreas(
        const std::array<PlainPibArea, N>& own)
    {
        std::array<PlainPibArea, kLeadingAreas.size() + N> all{};
        for (size_t i = 0; i < kLeadingAreas.size(); ++i) {
            all[i] = kLeadingAreas[i];
        }
        for (size_t i = 0; i < N; ++i) {
            all[kLeadingAreas.size() + i] = own[i];
        }
        return all;
    }

    // Header variants both families have.
    using CPIBAccessorBase::SetFlag247;
    using CPIBAccessorBase::IsFlag247Set;
    using CPIBAccessorBase::SetFlag265;
    using CPIBAccessorBase::GetFlag265;

protected:
    CPIBPlainAccessor(const PibFamily& family, const PlainTailLayout& layout)
        : CPIBAccessorBase(family), m_layout(&layout)
    {
    }

    // Copies a text of at most (field width - 1) characters with its zero.
    PIBStatus SetTextField(const PibField& f, const char* text, PibGate gate = PibGate::State);
    // 0 stores 3600 into a zero field and keeps any other stored value.
    PIBStatus SetValueOr3600(const PibField& f, uint32_t v);

    // Text `number` (0..2) of the shared buffer: the texts stay back to back
    // in the order 0, 1, 2; an empty text removes it.
    PIBStatus SetSharedText(uint32_t number, std::span<const uint8_t> text);
    // Sources come with their size: kind 0 takes their first 4 bytes, kind 1
    // a name of at most 64 characters ending at the first zero or at the
    // source's end. An empty source means none.
    // Kind 0: flag and 4 bytes; kind 1: flag and the name.
    PIBStatus SetTextMode(bool flag, uint32_t kind, std::span<const uint8_t> source);
    PIBStatus SetEntry5(uint32_t index, bool flag, std::span<const uint8_t> source);
    PIBStatus SetEntry66(uint32_t index, bool flag, uint32_t value, uint32_t kind, std::span<const uint8_t> source);
    // Raw copies of an address list: 4 group counts and the entry bytes.
    PIBStatus SetList(uint32_t offset, std::span<const uint8_t, 4> counts, std::span<const uint8_t> entries);
    // The Compat twin of the 65-character text: exactly 65 bytes, as given.
    PIBStatus SetText65Compat(std::span<const uint8_t, 65> bytes);

    const PlainTailLayout& Layout() const { return *m_layout; }

private:
    const PlainTailLayout* m_layout;
};

} // namespace halvex
