#include "devicelogic/pib/CPIBMgr_Ettrin.h"

#include <vector>

#include <gtest/gtest.h>

#include "devicelogic/imagecore/CNvmImageView.h"
#include "fixtures/images/NvmImageBuilder.h"

namespace halvex {
namespace {

constexpr uint32_t kNniByte = test::kFixturePib + 7450;

TEST(CPIBMgr_EttrinTest, SetThenGetRoundTripsAndResignsTheImage)
{
    const CPIBMgr_Ettrin& mgr = CPIBMgr_Ettrin::GetInstance();
    std::vector<uint8_t> image = test::MakeNvmImage(test::kEttrinPibLength);
    uint8_t enable = 9;
    uint8_t sir = 9;
    ASSERT_EQ(mgr.GetNNIConfig(image, enable, sir), PIBStatus::PIB_OK);
    EXPECT_EQ(enable, 0);
    EXPECT_EQ(sir, 0);

    ASSERT_EQ(mgr.SetNNIConfig(image, 1, 20), PIBStatus::PIB_OK);
    EXPECT_EQ(image[kNniByte], 0x51);
    // Computed independently from the header layout.
    EXPECT_EQ(test::GetLe32(image, test::kFixturePibHeader + 20), 0xFFAEFFFFu);
    EXPECT_EQ(test::GetLe32(image, test::kFixturePibHeader + 92), 0xFFAEACA1u);
    EXPECT_TRUE(CNvmImageView(image).ValidateChain());
    ASSERT_EQ(mgr.GetNNIConfig(image, enable, sir), PIBStatus::PIB_OK);
    EXPECT_EQ(enable, 1);
    EXPECT_EQ(sir, 20);

    // Bit 1 of the NNI byte is kept.
    image[kNniByte] |= 0x02;
    test::FixNvmChecksums(image);
    ASSERT_EQ(mgr.SetNNIConfig(image, 0, 63), PIBStatus::PIB_OK);
    EXPECT_EQ(image[kNniByte], 0xFE);
}

TEST(CPIBMgr_EttrinTest, ABlockThatDoesNotLoadIsReportedAndLeftAlone)
{
    const CPIBMgr_Ettrin& mgr = CPIBMgr_Ettrin::GetInstance();
    struct Case {
        const char* name;
        void (*change)(std::vector<uint8_t>&);
        PIBStatus get;
        PIBStatus set;
    };
    const Case kCases[] = {
        {"validator fails",
         [](std::vector<uint8_t>& i) { test::FixturePib(i)[640] = 33; test::FixNvmChecksums(i); },
         PIBStatus::PIB_IMAGE_INVALID, PIBStatus::PIB_IMAGE_INVALID},
        {"version 1.6", [](std::vector<uint8_t>& i) { i = test::MakeNvmImage(test::kEttrinPibLength, 1, 6); },
         PIBStatus::PIB_VERSION_MISMATCH, PIBStatus::PIB_VERSION_MISMATCH},
        {"Caldra-sized PIB", [](std::vector<uint8_t>& i) { i = test::MakeNvmImage(test::kCaldraPibLength); },
         PIBStatus::PIB_WRONG_LENGTH, PIBStatus::PIB_WRONG_LENGTH},
        {"manifest without element 3",
         [](std::vector<uint8_t>& i) { test::PutLe32(i, 16, 12); test::FixNvmChecksums(i); },
         PIBStatus::PIB_NOT_VALIDATED, PIBStatus::PIB_NOT_VALIDATED},
        // Reading does not need the checksums; re-signing damaged data is refused.
        {"PIB changed after its checksum", [](std::vector<uint8_t>& i) { i[kNniByte - 1] ^= 1; },
         PIBStatus::PIB_OK, PIBStatus::PIB_IMAGE_INVALID},
        // The manifest typed as a PIB: the first PIB header is not the one loaded.
        {"checksummed PIB is not the loaded one",
         [](std::vector<uint8_t>& i) { test::PutLe32(i, 36, 15); test::FixNvmChecksums(i); },
         PIBStatus::PIB_OK, PIBStatus::PIB_IMAGE_INVALID},
        {"first 1200 bytes only", [](std::vector<uint8_t>& i) { i.resize(1200); }, PIBStatus::PIB_WRONG_LENGTH,
         PIBStatus::PIB_IMAGE_INVALID},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> image = test::MakeNvmImage(test::kEttrinPibLength);
        c.change(image);
        const std::vector<uint8_t> before = image;
        uint8_t enable = 7;
        uint8_t sir = 7;
        EXPECT_EQ(mgr.GetNNIConfig(image, enable, sir), c.get);
        if (c.get != PIBStatus::PIB_OK) {
            EXPECT_EQ(enable, 7);
            EXPECT_EQ(sir, 7);
        }
        EXPECT_EQ(mgr.SetNNIConfig(image, 1, 20), c.set);
        EXPECT_EQ(image, before);
    }
}

} // namespace
} // namespace halvex
