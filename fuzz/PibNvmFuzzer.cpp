// Parameter blocks inside NVM images (Caldra, Ettrin): the managers, the
// comm module's checksum finalising, the main application's variants and
// the accessors, on crafted images (valid chains with headers moved, added
// or lying inside images, odd sizes) and damaged ones.
//
// Input: a family, the recipe of common/NvmRecipe.h, then up to 8 calls,
// each a choice and its arguments.
// Oracles: a refused call leaves the image byte for byte as it was; a
// manager call that succeeds leaves a chain that validates; an accessor
// writes only inside the PIB it attached, and a valid chain whose PIB an
// accessor changed validates again once its checksums are recomputed.

#include <array>
#include <vector>

#include "common/AccessorOps.h"
#include "common/FuzzInput.h"
#include "common/NvmRecipe.h"
#include "devicelogic/comm/families/CDeviceCaldra.h"
#include "devicelogic/comm/families/CDeviceEttrin_ZEM.h"
#include "devicelogic/comm/families/ImageChecks.h"
#include "devicelogic/imagecore/CNvmImageView.h"
#include "devicelogic/imagecore/caldra/CPIBAccessor_Caldra.h"
#include "devicelogic/imagecore/ettrin/CPIBAccessor_Ettrin.h"
#include "devicelogic/pib/CPIBMgr_Caldra.h"
#include "devicelogic/pib/CPIBMgr_Ettrin.h"

namespace {

using halvex::PIBStatus;
using fuzz::FuzzInput;
using Image = std::vector<uint8_t>;

bool Valid(const Image& image)
{
    return halvex::CNvmImageView(image).ValidateChain();
}

std::vector<std::array<uint8_t, 4>> AddressesFrom(FuzzInput& in)
{
    std::vector<std::array<uint8_t, 4>> addresses(in.U8() % 40);
    for (auto& a : addresses) {
        // Mostly a few distinct ones, so repeats and full lists both occur.
        a = in.Bool() ? std::array<uint8_t, 4>{239, 0, 0, static_cast<uint8_t>(in.U8() % 40)} : fuzz::ArrayFrom<4>(in);
    }
    return addresses;
}

// A write through a manager: all or nothing, and never a broken chain.
void CheckManagerWrite(bool ok, const Image& image, const Image& before, const char* what)
{
    if (!ok) {
        FUZZ_CHECK(image == before, what);
        return;
    }
    FUZZ_CHECK(Valid(image), "a manager call succeeded and left a chain that does not validate");
}

// The hand-written calls of the NVM families' shared fields.
PIBStatus GeneralOp(halvex::CPIBNvmGeneralFields& acc, FuzzInput& in)
{
    uint32_t a = 0;
    uint32_t b = 0;
    bool on = false;
    switch (in.U8() % 12) {
    case 0: {
        std::array<halvex::sFiveByteEntry, 33> entries{};
        for (auto& e : entries) {
            e = {in.U8(), in.U16(), static_cast<uint8_t>(in.U8() % 40), static_cast<uint8_t>(in.U8() % 3)};
        }
        const uint32_t count = in.U8() % 40;
        return acc.SetEntries640(count, std::span(entries).first(in.U8() % 34));
    }
    case 1: {
        const uint32_t number = in.U8() % 40;
        const halvex::sFiveByteEntry e{in.U8(), in.U16(), static_cast<uint8_t>(in.U8() % 40),
                                       static_cast<uint8_t>(in.U8() % 3)};
        return acc.SetEntry640(number, e.byte0, e.word1, e.byte3, e.byte4);
    }
    case 2: {
        std::array<halvex::sFiveByteEntry, 32> entries{};
        return acc.GetEntries640(a, entries);
    }
    case 3: {
        uint8_t b0 = 0, b3 = 0, b4 = 0;
        uint16_t w = 0;
        return acc.GetEntry640(in.U8() % 40, b0, w, b3, b4);
    }
    case 4:
        a = in.U8() % 4;
        return acc.SetPair902(a, in.U8() % 40);
    case 5:
        return acc.GetPair902(a, b);
    case 6:
        return in.Bool() ? acc.SetByte801(in.Bool()) : acc.GetFlag801(on);
    case 7: {
        const uint32_t index = in.U8() % 10;
        switch (in.U8() % 6) {
        case 0:
            return acc.SetEntry806Flag0(index, in.U8());
        case 1:
            return acc.SetEntry806Flag3(index, in.Bool());
        case 2:
            return acc.SetEntry806Byte6(index, in.U8() % 4);
        case 3:
            return acc.SetEntry806Nibble9(index, in.U8());
        case 4:
            return acc.GetEntry806Byte1(index, on);
        default:
            return acc.GetEntry806Byte5(index, a);
        }
    }
    case 8: {
        std::array<uint8_t, 16> text{};
        return acc.GetText292(text);
    }
    case 9: {
        uint32_t mode = 0;
        std::array<uint8_t, 16> block = fuzz::ArrayFrom<16>(in);
        switch (in.U8() % 4) {
        case 0:
            return acc.SetMode266(in.U8() % 5, block);
        case 1:
            return acc.SetMode266Compat(in.U8() % 5, block);
        case 2:
            return acc.SetFlag267(in.Bool());
        default:
            return acc.GetMode266Compat(mode, block);
        }
    }
    case 10:
        return in.Bool() ? acc.SetFlag255(in.Bool()) : acc.SetByte265(in.U8());
    default: {
        (void)acc.GetArea396();
        (void)acc.GetArea460();
        bool found = false;
        const auto firmware = in.Sized(256);
        (void)acc.CheckFirmwareCompatibility(firmware, found);
        return PIBStatus::PIB_OK;
    }
    }
}

PIBStatus FamilyOp(halvex::CPIBAccessor_Caldra& acc, FuzzInput& in)
{
    bool on = false;
    uint32_t type = 0;
    switch (in.U8() % 4) {
    case 0:
        return acc.SetMode311(in.U8() % 9);
    case 1:
        return in.Bool() ? acc.SetMode311Flag(in.Bool()) : acc.GetMode311(type);
    case 2: {
        const uint8_t v = in.U8();
        return acc.SetEntry806Byte5(in.U8() % 10, &v);
    }
    default:
        return in.Bool() ? acc.SetBit312(in.Bool()) : acc.IsMode311Set(on);
    }
}

PIBStatus FamilyOp(halvex::CPIBAccessor_Ettrin& acc, FuzzInput& in)
{
    uint32_t v = 0;
    uint16_t first = 0;
    uint16_t second = 0;
    uint8_t small = 0;
    bool on = false;
    switch (in.U8() % 10) {
    case 0:
        return acc.SetMode310(in.U8() % 9);
    case 1:
        return acc.SetValue7442(in.U16());
    case 2:
        return acc.GetValue7442(v);
    case 3: {
        const bool present = in.Bool();
        first = in.U16() % 1500;
        return acc.SetPair7477(present, first, in.U16() % 1500);
    }
    case 4:
        return acc.GetPair7477(first, second);
    case 5:
        return in.Bool() ? acc.SetValue7467(in.U32() & 0x1FFFFFF) : acc.SetValue7471(in.U8() * 65536u);
    case 6:
        return in.Bool() ? acc.SetNNIEnable(in.U8()) : acc.SetSIRThreshold(in.U8());
    case 7:
        return in.Bool() ? acc.GetNNIEnable(small) : acc.GetSIRThreshold(small);
    case 8: {
        const std::string text = fuzz::TextFrom(in, 4);
        return acc.SetEntry806Byte5(in.U8() % 10, text.c_str());
    }
    default:
        return acc.GetFlag320(on);
    }
}

// Loads the image's PIB into the family's accessor and runs calls on it.
template <class Accessor, size_t N>
void AccessorCalls(Image& image, FuzzInput& in, const std::array<halvex::PibField, N>& rows)
{
    Accessor acc;
    const Image loaded = image;
    const bool validBefore = Valid(image);
    (void)acc.LoadFromNvm(image, in.Bool());
    FUZZ_CHECK(image == loaded, "loading changed the image");
    if (!acc.IsAttached()) {
        return;
    }
    const auto block = acc.Block();
    const size_t pibAt = static_cast<size_t>(block.data() - image.data());
    FUZZ_CHECK(pibAt + block.size() <= image.size(), "the attached PIB leaves the image");
    // Recomputed checksums can only cover the PIB the accessor took when the
    // rewrite's header is the one that names it.
    const auto pibHeader = halvex::CNvmImageView(image).FindFirst(halvex::NvmImageType::Pib);
    const bool covered = pibHeader && pibHeader->header.imageOffset == pibAt &&
                         pibHeader->header.imageLength == block.size();
    const std::array<std::span<const halvex::PibField>, 2> tables{std::span<const halvex::PibField>(rows),
                                                                  std::span<const halvex::PibField>(halvex::kPibHeaderFields)};
    const uint32_t calls = 1 + in.U8() % 4;
    bool changed = false;
    for (uint32_t i = 0; i < calls; ++i) {
        const Image before = image;
        PIBStatus s = PIBStatus::PIB_OK;
        switch (in.U8() % 3) {
        case 0:
            s = fuzz::BaseAccessorOp(acc, in, tables);
            break;
        case 1:
            s = GeneralOp(acc, in);
            break;
        default:
            s = FamilyOp(acc, in);
            break;
        }
        if (s != PIBStatus::PIB_OK) {
            FUZZ_CHECK(image == before, "a refused accessor call changed the image");
        }
        FUZZ_CHECK(fuzz::SameOutside(image, before, pibAt, block.size()), "an accessor wrote outside its PIB");
        changed = changed || image != before;
    }
    if (changed && covered && validBefore &&
        halvex::CPIBMgr_Caldra::GetInstance().RecomputeNvmChecksums(image) == 1) {
        FUZZ_CHECK(Valid(image), "recomputed checksums after an accessor change leave a broken chain");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const bool ettrin = in.Bool();
    Image image = fuzz::NvmImageFrom(in, ettrin ? halvex::kEttrinConstants.length : halvex::kCaldraConstants.length);
    const uint32_t calls = 1 + in.U8() % 8;
    for (uint32_t i = 0; i < calls && !in.Empty(); ++i) {
        const Image before = image;
        switch (in.U8() % 12) {
        case 0: {
            std::array<uint8_t, 16> nmk{};
            (void)halvex::CPIBMgr_Caldra::GetInstance().GetNMK(image, nmk);
            FUZZ_CHECK(image == before, "reading the key changed the image");
            break;
        }
        case 1: {
            const auto s = halvex::CPIBMgr_Caldra::GetInstance().UpdateMulticastList(image, AddressesFrom(in));
            CheckManagerWrite(s == PIBStatus::PIB_OK, image, before, "a refused multicast update changed the image");
            break;
        }
        case 2: {
            const bool validBefore = Valid(image);
            const int rewritten = halvex::CPIBMgr_Caldra::GetInstance().RecomputeNvmChecksums(image);
            FUZZ_CHECK(rewritten == 1 || image == before, "a refused checksum rewrite changed the image");
            FUZZ_CHECK(rewritten == 0 || !validBefore || Valid(image), "a checksum rewrite broke a valid chain");
            break;
        }
        case 3: {
            static const CDeviceCaldra caldra;
            const bool validBefore = Valid(image);
            const int s = in.Bool() ? mme::FinalizeNvmPIBHeader(image) : caldra.SetPIBChecksum(image);
            FUZZ_CHECK(s == MME_OK || image == before, "a refused PIB header finalising changed the image");
            FUZZ_CHECK(s != MME_OK || !validBefore || Valid(image), "finalising the PIB header broke a valid chain");
            break;
        }
        case 4: {
            uint8_t enable = 0;
            uint8_t sir = 0;
            (void)halvex::CPIBMgr_Ettrin::GetInstance().GetNNIConfig(image, enable, sir);
            FUZZ_CHECK(image == before, "reading the NNI settings changed the image");
            break;
        }
        case 5: {
            const uint8_t enable = in.U8();
            const uint8_t sir = in.U8();
            const auto s = halvex::CPIBMgr_Ettrin::GetInstance().SetNNIConfig(image, enable, sir);
            CheckManagerWrite(s == PIBStatus::PIB_OK, image, before, "a refused NNI update changed the image");
            break;
        }
        case 6: {
            static const CDeviceEttrin_ZEM zem;
            const int enable = static_cast<int8_t>(in.U8());
            const int threshold = static_cast<int8_t>(in.U8());
            const int s = zem.SetNNIConfig(image, enable, threshold);
            CheckManagerWrite(s == MME_OK, image, before, "a refused NNI setting changed the image");
            int on = 0;
            int sir = 0;
            (void)zem.GetNNIConfig(image, on, sir);
            break;
        }
        case 7: {
            static const CDeviceEttrin_ZEM zem;
            const auto addresses = AddressesFrom(in);
            const int s = zem.UpdateMulticastList(image, addresses);
            CheckManagerWrite(s == MME_OK, image, before, "a refused multicast setting changed the image");
            break;
        }
        case 8:
        case 9:
            AccessorCalls<halvex::CPIBAccessor_Caldra>(image, in, halvex::kCaldraFields);
            break;
        default:
            AccessorCalls<halvex::CPIBAccessor_Ettrin>(image, in, halvex::kEttrinFields);
            break;
        }
    }
    return 0;
}
