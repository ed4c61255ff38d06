#include "devicelogic/imagecore/CKeyDerivation.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "devicelogic/imagecore/PibHeader.h"
#include "fixtures/images/HexText.h"

namespace halvex {
namespace {

std::string Hex(const uint8_t* d, size_t n)
{
    return test::HexText({d, n}, test::HexCase::Upper);
}

// Expected values computed independently from the standard's definition
// (PBKDF1 over SHA-256 with its salts; 5 unsalted hashings for the NID).
TEST(CKeyDerivationTest, KnownKeys)
{
    const struct {
        std::string text;
        const char* nmk;
        const char* dak;
        const char* nid0;
        const char* nid1;
    } kCases[] = {
        {"HomePlugAV", "50D3E4933F855B7040784DF815AA8DB7", "689F074B8B0275A2710B0B5779AD1630", "B0F2E695666B03",
         "B0F2E695666B13"},
        {"HomePlugAV0123", "B59319D7E8157BA001B018669CCEE30D", "F084B4E8F6069FF1300C9BDB812367FF", "026BCBA5354E08",
         "026BCBA5354E18"},
        {"", "4B0D731472CD353312D8301338B8A80D", "E3865D6CC52C0CE0F51D94AA522B8105", "5A39A07CFA8100",
         "5A39A07CFA8110"},
        {std::string(1024, 'a'), "47E9EEA2043C985610A14BD4BBC06D9C", "1C2476263AE68490DE7AF63B85FE12B6",
         "83C181DE10CE0A", "83C181DE10CE1A"},
        // Cut to its first 1024 bytes.
        {std::string(1030, 'a'), "47E9EEA2043C985610A14BD4BBC06D9C", "1C2476263AE68490DE7AF63B85FE12B6",
         "83C181DE10CE0A", "83C181DE10CE1A"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text.substr(0, 16) + " (" + std::to_string(c.text.size()) + ")");
        CKeyDerivation kd;
        const std::array<uint8_t, 16> nmk = [&] {
            std::array<uint8_t, 16> k{};
            const auto key = kd.DeriveNMK(c.text.c_str()).Key();
            std::copy(key.begin(), key.end(), k.begin());
            return k;
        }();
        EXPECT_EQ(Hex(nmk.data(), 16), c.nmk);
        EXPECT_EQ(Hex(kd.DeriveDAK(c.text.c_str()).Digest().data(), 16), c.dak);
        EXPECT_EQ(Hex(DeriveNid(nmk, 0).data(), 7), c.nid0);
        EXPECT_EQ(Hex(DeriveNid(nmk, 1).data(), 7), c.nid1);
    }
}

TEST(CKeyDerivationTest, InputsAndStateAreWiped)
{
    CKeyDerivation kd;
    kd.DeriveNMK("secret-network");
    EXPECT_EQ(kd.input.GetLength(), 0);
    EXPECT_TRUE(std::all_of(std::begin(kd.input.data), std::end(kd.input.data), [](uint8_t b) { return b == 0; }))
        << "the password stayed in the object";
    EXPECT_TRUE(std::all_of(std::begin(kd.context.block), std::end(kd.context.block), [](uint8_t b) { return b == 0; }));
    kd.Wipe();
    EXPECT_TRUE(std::all_of(kd.digest.begin(), kd.digest.end(), [](uint8_t b) { return b == 0; }));
}

TEST(CKeyDerivationTest, KeyInputRecord)
{
    sKeyInput in;
    in.SetText("abc", kNmkSalt.data());
    EXPECT_EQ(in.GetLength(), 3 + 8);
    EXPECT_EQ(in.GetData()[3], 0x08);
    in.SetText(nullptr, nullptr);
    EXPECT_EQ(in.GetLength(), 0);
    in.SetData(nullptr, 5, kDakSalt.data());
    EXPECT_EQ(in.GetLength(), 8);
    EXPECT_EQ(in.GetData()[7], 0x85);
}

} // namespace
} // namespace halvex
