#include "devicelogic/pib/CPIBMgr_Caldra.h"

#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "devicelogic/imagecore/CNvmImageView.h"
#include "fixtures/images/NvmImageBuilder.h"

namespace halvex {
namespace {

using Address = std::array<uint8_t, 4>;

constexpr std::array<uint8_t, 16> kNmk{0x50, 0xD3, 0xE4, 0x93, 0x3F, 0x85, 0x5B, 0x70,
                                       0x40, 0x78, 0x4D, 0xF8, 0x15, 0xAA, 0x8D, 0xB7};
constexpr uint32_t kArea = test::kFixturePib + 1028; // the multicast list inside the image

// An NVM image of a PIB of `length` bytes holding kNmk at 100.
std::vector<uint8_t> ImageWithNmk(uint32_t length, uint8_t version0 = 1, uint8_t version1 = 5)
{
    std::vector<uint8_t> pib(length, 0);
    std::copy(kNmk.begin(), kNmk.end(), pib.begin() + 100);
    return test::MakeNvmImage(pib, version0, version1);
}

bool ChainValid(const std::vector<uint8_t>& image)
{
    return CNvmImageView(image).ValidateChain();
}

// A list area holding `count` entries whose IPv4 addresses are 10.0.0.i.
void FillList(std::vector<uint8_t>& image, uint32_t count)
{
    image[kArea] = static_cast<uint8_t>(count);
    for (uint32_t i = 0; i < count && i < 32; ++i) {
        const uint32_t entry = kArea + 4 + 20 * i;
        image[entry + 12] = 10;
        image[entry + 15] = static_cast<uint8_t>(i);
    }
    test::FixNvmChecksums(image);
}

class BothNvmFamilies : public ::testing::TestWithParam<uint32_t> {};

TEST_P(BothNvmFamilies, GetNmkReadsTheKeyWhateverTheValidationSays)
{
    const CPIBMgr_Caldra& mgr = CPIBMgr_Caldra::GetInstance();
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        PIBStatus expected;
    };
    std::vector<uint8_t> firstChunk = ImageWithNmk(GetParam());
    firstChunk.resize(1200); // the one module-operation read the comm module makes
    std::vector<uint8_t> noElement3 = ImageWithNmk(GetParam());
    test::PutLe32(noElement3, 16, 12);
    test::FixNvmChecksums(noElement3);
    std::vector<uint8_t> lonely = ImageWithNmk(GetParam());
    test::PutLe32(lonely, 28, 0xFFFFFFFF);
    std::vector<uint8_t> cut = ImageWithNmk(GetParam());
    cut.resize(test::kFixturePib + 110); // ends inside the key
    const Case kCases[] = {
        {"whole image", ImageWithNmk(GetParam()), PIBStatus::PIB_OK},
        {"first 1200 bytes", firstChunk, PIBStatus::PIB_OK},
        {"version 1.6", ImageWithNmk(GetParam(), 1, 6), PIBStatus::PIB_OK},
        {"version 0.0, below the gate", ImageWithNmk(GetParam(), 0, 0), PIBStatus::PIB_WRONG_VERSION},
        {"manifest without element 3", noElement3, PIBStatus::PIB_NOT_VALIDATED},
        {"no second header", lonely, PIBStatus::PIB_IMAGE_INVALID},
        {"image ends inside the key", cut, PIBStatus::PIB_WRONG_LENGTH},
    };
    for (Case c : kCases) {
        SCOPED_TRACE(c.name);
        std::array<uint8_t, 16> key{};
        key.fill(0xEE);
        EXPECT_EQ(mgr.GetNMK(c.image, key), c.expected);
        if (c.expected == PIBStatus::PIB_OK) {
            EXPECT_EQ(key, kNmk);
        } else { // written only on success
            EXPECT_TRUE(std::all_of(key.begin(), key.end(), [](uint8_t b) { return b == 0xEE; }));
        }
    }
}

TEST_P(BothNvmFamilies, MulticastUpdateAddsWhatIsMissingAndResignsTheImage)
{
    const CPIBMgr_Caldra& mgr = CPIBMgr_Caldra::GetInstance();
    std::vector<uint8_t> image = test::MakeNvmImage(GetParam());
    FillList(image, 1); // holds 10.0.0.0
    const Address listed{10, 0, 0, 0};
    const Address fresh{239, 1, 2, 3};
    const std::vector<Address> addresses{listed, fresh, fresh};
    ASSERT_EQ(mgr.UpdateMulticastList(image, addresses), PIBStatus::PIB_OK);
    EXPECT_EQ(image[kArea], 2);
    const std::vector<uint8_t> entry(image.begin() + kArea + 24, image.begin() + kArea + 44);
    EXPECT_EQ(entry, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 239, 1, 2, 3, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(image[kArea + 44 + 12], 0) << "the address given twice was added twice";
    EXPECT_TRUE(ChainValid(image));

    // Everything listed already: 29 and not one byte changed.
    const std::vector<uint8_t> before = image;
    const std::vector<Address> again{fresh, listed};
    EXPECT_EQ(mgr.UpdateMulticastList(image, again), PIBStatus::PIB_NOTHING_ADDED);
    EXPECT_EQ(image, before);
}

TEST_P(BothNvmFamilies, MulticastUpdateRefusalsWriteNothing)
{
    const CPIBMgr_Caldra& mgr = CPIBMgr_Caldra::GetInstance();
    struct Case {
        const char* name;
        void (*change)(std::vector<uint8_t>&);
        PIBStatus expected;
    };
    const Case kCases[] = {
        {"list full", [](std::vector<uint8_t>& i) { FillList(i, 32); }, PIBStatus::PIB_TABLE_FULL},
        {"one slot left for two", [](std::vector<uint8_t>& i) { FillList(i, 31); }, PIBStatus::PIB_TABLE_FULL},
        {"stored count 33", [](std::vector<uint8_t>& i) { FillList(i, 33); }, PIBStatus::PIB_IMAGE_INVALID},
        {"stored count 255", [](std::vector<uint8_t>& i) { FillList(i, 255); }, PIBStatus::PIB_IMAGE_INVALID},
        {"PIB changed after its checksum", [](std::vector<uint8_t>& i) { i[test::kFixturePib + 5] ^= 1; },
         PIBStatus::PIB_IMAGE_INVALID},
        {"no PIB image in the chain",
         [](std::vector<uint8_t>& i) { test::PutLe32(i, test::kFixturePibHeader + 36, 14); test::FixNvmChecksums(i); },
         PIBStatus::PIB_IMAGE_INVALID},
    };
    const std::vector<Address> addresses{{239, 9, 9, 9}, {239, 9, 9, 10}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> image = test::MakeNvmImage(GetParam());
        c.change(image);
        const std::vector<uint8_t> before = image;
        EXPECT_EQ(mgr.UpdateMulticastList(image, addresses), c.expected);
        EXPECT_EQ(image, before);
    }
}

INSTANTIATE_TEST_SUITE_P(Families, BothNvmFamilies, ::testing::Values(test::kCaldraPibLength, test::kEttrinPibLength));

TEST(CPIBMgr_CaldraTest, GoldenChecksumsAfterAnUpdate)
{
    // Computed independently from the header layout for an all-zero Ettrin PIB.
    std::vector<uint8_t> image = test::MakeNvmImage(test::kEttrinPibLength);
    const std::vector<Address> one{{0xEF, 0x01, 0x02, 0x03}};
    ASSERT_EQ(CPIBMgr_Caldra::GetInstance().UpdateMulticastList(image, one), PIBStatus::PIB_OK);
    EXPECT_EQ(test::GetLe32(image, test::kFixturePibHeader + 20), 0x030201EEu);
    EXPECT_EQ(test::GetLe32(image, test::kFixturePibHeader + 92), 0x030252B0u);
}

TEST(CPIBMgr_CaldraTest, KeysFromPasswords)
{
    const CPIBMgr_Caldra& mgr = CPIBMgr_Caldra::GetInstance();
    EXPECT_EQ(mgr.GetNMKFromPassword("HomePlugAV"), kNmk);
    const std::array<uint8_t, 16> dak{0x68, 0x9F, 0x07, 0x4B, 0x8B, 0x02, 0x75, 0xA2,
                                      0x71, 0x0B, 0x0B, 0x57, 0x79, 0xAD, 0x16, 0x30};
    EXPECT_EQ(mgr.GetDAKFromPassword("HomePlugAV"), dak);
}

TEST(CPIBMgr_CaldraTest, RecomputeChecksumsCoversTheImageItsHeaderNames)
{
    std::vector<uint8_t> image = test::MakeNvmImage(test::kCaldraPibLength);
    image.resize(image.size() + 64, 0x33); // bytes behind the PIB are not part of it
    image[test::kFixturePib + 7] = 9;
    EXPECT_FALSE(ChainValid(image));
    EXPECT_EQ(CPIBMgr_Caldra::GetInstance().RecomputeNvmChecksums(image), 1);
    EXPECT_TRUE(ChainValid(image));
    test::PutLe32(image, 36, 18); // first header of an unknown type
    EXPECT_EQ(CPIBMgr_Caldra::GetInstance().RecomputeNvmChecksums(image), 0);
}

TEST(CPIBMgr_CaldraTest, HeaderWalkers)
{
    const std::vector<uint8_t> image = test::MakeNvmImage(test::kCaldraPibLength);
    EXPECT_EQ(CountNvmImages(image), 2u);
    EXPECT_EQ(GetNthImageOffset(1, image), test::kFixtureManifest);
    EXPECT_EQ(GetNthImageOffset(2, image), test::kFixturePib);
    EXPECT_EQ(GetNthImageOffset(3, image), 0u);
    EXPECT_EQ(GetNthImageOffset(0, image), 0u);
    EXPECT_EQ(FindNthPibImage(1, image), 2);
    EXPECT_EQ(FindNthPibImage(2, image), 0);
    EXPECT_EQ(FindNthPibImage(0, image), 0);
    EXPECT_EQ(FindNthPibImage(1, {}), -1);
    std::vector<uint8_t> unused = image;
    unused[0] = 0; // header version 0: an unused header
    EXPECT_EQ(CountNvmImages(unused), 0u);
}

} // namespace
} // namespace halvex
