// Plain parameter blocks (Brivo, Oskel): the managers, the comm module's
// checksum and check, the main application's multicast update, and the
// accessors with their text and list areas, on crafted and damaged blocks.
//
// Input: a family, the recipe of common/NvmRecipe.h for plain blocks, then
// up to 8 calls, each a choice and its arguments.
// Oracles: a refused call leaves the block byte for byte as it was; a
// multicast update that succeeds leaves a block whose checksum verifies and
// whose list counts fit; the checksum calls write only the length and
// checksum fields; a read changes nothing.

#include <array>
#include <type_traits>
#include <string>
#include <vector>

#include "common/AccessorOps.h"
#include "common/FuzzInput.h"
#include "common/NvmRecipe.h"
#include "devicelogic/comm/families/CDeviceBrivo_ZEM.h"
#include "devicelogic/comm/families/ImageChecks.h"
#include "devicelogic/pib/CPIBAccessor_Brivo.h"
#include "devicelogic/pib/CPIBAccessor_Oskel.h"
#include "devicelogic/pib/CPIBMgr_Brivo.h"
#include "devicelogic/pib/CPIBMgr_Oskel.h"

namespace {

using halvex::PIBStatus;
using fuzz::FuzzInput;
using Block = std::vector<uint8_t>;

constexpr size_t kLengthField = 4;
constexpr size_t kChecksumField = 8;

std::vector<std::array<uint8_t, 4>> AddressesFrom(FuzzInput& in)
{
    std::vector<std::array<uint8_t, 4>> addresses(in.U8() % 16);
    for (auto& a : addresses) {
        a = in.Bool() ? std::array<uint8_t, 4>{239, 0, 0, static_cast<uint8_t>(in.U8() % 16)} : fuzz::ArrayFrom<4>(in);
    }
    return addresses;
}

// Bytes 4..5 and 8..11 only.
bool OnlyHeaderFieldsChanged(const Block& a, const Block& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        const bool field = (i >= kLengthField && i < kLengthField + 2) || (i >= kChecksumField && i < kChecksumField + 4);
        if (!field && a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

// A multicast update that succeeded: the block is still whole and signed.
void CheckListUpdate(const Block& pib, uint32_t length, uint32_t list)
{
    FUZZ_CHECK(pib.size() >= length && mme::VerifyPlainPib(std::span(pib).first(length)) == MME_OK,
               "a multicast update left a block whose checksum fails");
    const uint32_t sum = uint32_t{pib[list]} + pib[list + 1] + pib[list + 2] + pib[list + 3];
    FUZZ_CHECK(sum <= 10, "a multicast update left group counts above the list's size");
}

template <class Accessor>
PIBStatus PlainOp(Accessor& acc, FuzzInput& in)
{
    const auto source = in.Sized(96);
    const bool flag = in.Bool();
    const uint32_t kind = in.U8() % 3;
    const uint32_t index = in.U8() % 4;
    switch (in.U8() % 6) {
    case 0: {
        std::vector<uint8_t> text(in.Bool() ? in.U16() % 3000 : in.U8());
        const auto given = in.Bytes(text.size());
        std::copy(given.begin(), given.end(), text.begin());
        if constexpr (std::is_same_v<Accessor, halvex::CPIBAccessor_Brivo>) {
            return acc.SetBlock12354(in.U8() % 4, static_cast<uint32_t>(text.size()), text);
        } else {
            return acc.SetBlock12254(in.U8() % 4, static_cast<uint32_t>(text.size()), text);
        }
    }
    case 1:
        if constexpr (std::is_same_v<Accessor, halvex::CPIBAccessor_Brivo>) {
            return acc.SetTextMode15192(flag, kind, source);
        } else {
            return acc.SetTextMode15092(flag, kind, source);
        }
    case 2:
        if constexpr (std::is_same_v<Accessor, halvex::CPIBAccessor_Brivo>) {
            return acc.SetEntry15263(index, flag, source);
        } else {
            return acc.SetEntry15163(index, flag, source);
        }
    case 3: {
        const uint32_t value = in.U8() % 5;
        if constexpr (std::is_same_v<Accessor, halvex::CPIBAccessor_Brivo>) {
            return acc.SetEntry15279(index, flag, value, kind, source);
        } else {
            return acc.SetEntry15179(index, flag, value, kind, source);
        }
    }
    case 4: {
        const auto counts = fuzz::ArrayFrom<4>(in);
        const auto entries = fuzz::ArrayFrom<440>(in);
        if constexpr (std::is_same_v<Accessor, halvex::CPIBAccessor_Brivo>) {
            return in.Bool() ? acc.SetList15682(counts, std::span<const uint8_t, 200>(entries.data(), 200)) : acc.SetList15886(counts, entries);
        } else {
            return in.Bool() ? acc.SetList15582(counts, std::span<const uint8_t, 200>(entries.data(), 200)) : acc.SetList15786(counts, entries);
        }
    }
    default: {
        const auto text = fuzz::ArrayFrom<65>(in);
        if constexpr (std::is_same_v<Accessor, halvex::CPIBAccessor_Brivo>) {
            return acc.SetText15573Compat(text);
        } else {
            return acc.SetText15460Compat(text);
        }
    }
    }
}

// The tail table's named setters, one per row of the shared list, each
// with an argument of its kind.
using halvex::CPIBAccessor_Brivo;
using halvex::CPIBAccessor_Oskel;
#define FUZZ_TAIL_ARG_Flag(arg) in.Bool()
#define FUZZ_TAIL_ARG_Text(arg) text.c_str()
#define FUZZ_TAIL_ARG_Word(arg) in.U16()
#define FUZZ_TAIL_ARG_Value(arg) in.U32()
#define FUZZ_TAIL_ARG_ValueMax(arg) (in.Bool() ? in.U32() : (arg) + in.U8() % 3 - 1)
#define FUZZ_TAIL_ARG_ByteMax(arg) static_cast<uint8_t>(in.U8() % ((arg) + 3))
#define FUZZ_TAIL_ARG_ByteMaxStrict(arg) FUZZ_TAIL_ARG_ByteMax(arg)
#define FUZZ_TAIL_ARG_Block(arg) fuzz::ArrayFrom<arg>(in)
#define FUZZ_TAIL_ARG_BitExact1(arg) in.U32()
#define FUZZ_TAIL_ARG_Bit(arg) in.U32()
#define FUZZ_TAIL_ARG_Value3600(arg) (in.Bool() ? 0u : in.U32())
#define FUZZ_TAIL_CALL(Accessor, name, kind, arg)                        \
    +[](Accessor& a, FuzzInput& in) {                                    \
        const std::string text = fuzz::TextFrom(in, (arg) + 8);          \
        (void)text;                                                      \
        return a.Set##name(FUZZ_TAIL_ARG_##kind(arg));                   \
    },
#define FUZZ_TAIL_B(nb, no, ob, oo, kind, arg) FUZZ_TAIL_CALL(CPIBAccessor_Brivo, nb, kind, arg)
#define FUZZ_TAIL_O(nb, no, ob, oo, kind, arg) FUZZ_TAIL_CALL(CPIBAccessor_Oskel, no, kind, arg)
const std::array kBrivoTailCalls{HALVEX_PLAIN_TAIL_FIELDS(FUZZ_TAIL_B)};
const std::array kOskelTailCalls{HALVEX_PLAIN_TAIL_FIELDS(FUZZ_TAIL_O)};

PIBStatus TailOp(CPIBAccessor_Brivo& acc, FuzzInput& in)
{
    return kBrivoTailCalls[in.Below(kBrivoTailCalls.size())](acc, in);
}

PIBStatus TailOp(CPIBAccessor_Oskel& acc, FuzzInput& in)
{
    return kOskelTailCalls[in.Below(kOskelTailCalls.size())](acc, in);
}

// What only one family has.
PIBStatus FamilyOp(CPIBAccessor_Brivo& acc, FuzzInput& in)
{
    switch (in.U8() % 5) {
    case 0:
        return acc.ClearAllAreas();
    case 1:
        return acc.SetByte11464(in.U32());
    case 2:
        return acc.SetValue11468(in.U32());
    case 3: {
        std::array<char, 5> out{};
        const std::string text = fuzz::TextFrom(in, 8);
        FUZZ_CHECK(CPIBAccessor_Brivo::CopyUpToFour(out, text.c_str()) <= 4 && out[4] == 0, "copy past four");
        return PIBStatus::PIB_OK;
    }
    default:
        (void)CPIBAccessor_Brivo::CheckRecordMac(fuzz::ArrayFrom<6>(in));
        (void)CPIBAccessor_Brivo::CheckGroupSums(in.Sized(256));
        return PIBStatus::PIB_OK;
    }
}

PIBStatus FamilyOp(CPIBAccessor_Oskel& acc, FuzzInput& in)
{
    switch (in.U8() % 4) {
    case 0:
        return acc.SetByte16238(in.U8() % 4);
    case 1:
        return acc.SetByte16239(in.U8() % 3);
    case 2:
        return acc.SetByte16240(in.U8() % 3);
    default:
        (void)CPIBAccessor_Oskel::ClassCountRule(acc.Block());
        return PIBStatus::PIB_OK;
    }
}

template <class Accessor, class Manager, size_t T, size_t A>
void Run(FuzzInput& in, uint8_t version0, uint8_t version1, const std::array<halvex::PibField, T>& tail,
         const std::array<halvex::PibField, A>& area)
{
    const uint32_t length = Manager::GetInstance().GetPIBSize();
    Block pib = fuzz::PlainPibFrom(in, version0, version1, length);
    Accessor acc;
    const std::array<std::span<const halvex::PibField>, 3> tables{std::span<const halvex::PibField>(tail),
                                                                  std::span<const halvex::PibField>(area),
                                                                  std::span<const halvex::PibField>(halvex::kPibHeaderFields)};
    const uint32_t calls = 1 + in.U8() % 8;
    for (uint32_t i = 0; i < calls && !in.Empty(); ++i) {
        const Block before = pib;
        switch (in.U8() % 10) {
        case 0: {
            std::array<uint8_t, 16> nmk{};
            (void)Manager::GetInstance().GetNMK(pib, nmk);
            FUZZ_CHECK(pib == before, "reading the key changed the block");
            break;
        }
        case 1:
        case 2: {
            const auto addresses = AddressesFrom(in);
            // The family's manager, or the main application's Brivo-form variant.
            const bool own = in.Bool();
            static const CDeviceBrivo_ZEM zem;
            const int s = own ? halvex::ToInt(Manager::GetInstance().UpdateMulticastList(pib, addresses))
                              : zem.UpdateMulticastList(pib, addresses);
            if (s != MME_OK) {
                FUZZ_CHECK(pib == before, "a refused multicast update changed the block");
            } else if (own) {
                CheckListUpdate(pib, length, Accessor::kMulticastList);
            } else {
                CheckListUpdate(pib, halvex::kBrivoConstants.length, CPIBAccessor_Brivo::kMulticastList);
            }
            break;
        }
        case 3: {
            const auto s = Manager::GetInstance().AttachAndChecksum(pib);
            FUZZ_CHECK(halvex::ToInt(s) < halvex::ToInt(PIBStatus::PIB_NOT_VALIDATED) || pib == before,
                       "a refused checksum changed the block");
            FUZZ_CHECK(OnlyHeaderFieldsChanged(pib, before), "the checksum wrote outside its field");
            break;
        }
        case 4: {
            const int s = mme::SetPlainPibChecksum(pib);
            FUZZ_CHECK(s == MME_OK || pib == before, "a refused checksum changed the block");
            FUZZ_CHECK(OnlyHeaderFieldsChanged(pib, before), "the checksum wrote outside its fields");
            FUZZ_CHECK(s != MME_OK || mme::VerifyPlainPib(pib) == MME_OK, "a checksum set that does not verify");
            break;
        }
        case 5:
            (void)mme::VerifyPlainPib(pib);
            (void)Accessor::ValidatePIBImage(pib);
            (void)Accessor::CrossFieldRule(pib);
            FUZZ_CHECK(pib == before, "a check changed the block");
            break;
        default: {
            (void)acc.Attach(pib);
            PIBStatus s = PIBStatus::PIB_OK;
            switch (in.U8() % 4) {
            case 0:
                s = fuzz::BaseAccessorOp(acc, in, tables);
                break;
            case 1:
                s = PlainOp(acc, in);
                break;
            case 2:
                s = TailOp(acc, in);
                break;
            default:
                s = FamilyOp(acc, in);
                break;
            }
            FUZZ_CHECK(s == PIBStatus::PIB_OK || pib == before, "a refused accessor call changed the block");
            acc.Reset();
            break;
        }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    if (in.Bool()) {
        Run<halvex::CPIBAccessor_Brivo, halvex::CPIBMgr_Brivo>(in, 5, 7, halvex::kBrivoTailFields,
                                                               halvex::kBrivo11464Fields);
    } else {
        Run<halvex::CPIBAccessor_Oskel, halvex::CPIBMgr_Oskel>(in, 4, 5, halvex::kOskelTailFields,
                                                               halvex::kOskel15560Fields);
    }
    return 0;
}
