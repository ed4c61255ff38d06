// Device and file bytes through every manager operation: every truncated
// prefix, in a buffer of exactly that size, gives a status and never a read
// or write outside it (the sanitizers watch).
#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "devicelogic/imagecore/CNvmImageView.h"
#include "devicelogic/pib/CPIBMgr_Brivo.h"
#include "devicelogic/pib/CPIBMgr_Caldra.h"
#include "devicelogic/pib/CPIBMgr_Ettrin.h"
#include "devicelogic/pib/CPIBMgr_Oskel.h"
#include "fixtures/images/NvmImageBuilder.h"

namespace halvex {
namespace {

using Address = std::array<uint8_t, 4>;
const std::vector<Address> kAddresses{{239, 0, 0, 1}, {239, 0, 0, 2}};

std::vector<uint8_t> Prefix(const std::vector<uint8_t>& whole, size_t n)
{
    return {whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)};
}

TEST(ManagerRobustnessTest, TruncatedNvmImages)
{
    for (const uint32_t length : {test::kCaldraPibLength, test::kEttrinPibLength}) {
        const std::vector<uint8_t> whole = test::MakeNvmImage(length);
        for (size_t n = 0; n < whole.size(); ++n) {
            std::vector<uint8_t> image = Prefix(whole, n);
            std::array<uint8_t, 16> key{};
            (void)CPIBMgr_Caldra::GetInstance().GetNMK(image, key);
            ASSERT_NE(CPIBMgr_Caldra::GetInstance().UpdateMulticastList(image, kAddresses), PIBStatus::PIB_OK) << n;
            (void)CPIBMgr_Caldra::GetInstance().RecomputeNvmChecksums(image);
            (void)CountNvmImages(image);
            (void)FindNthPibImage(2, image);
            (void)GetNthImageOffset(2, image);
            if (length == test::kEttrinPibLength) {
                uint8_t enable = 0;
                uint8_t sir = 0;
                ASSERT_NE(CPIBMgr_Ettrin::GetInstance().GetNNIConfig(image, enable, sir), PIBStatus::PIB_OK) << n;
                ASSERT_NE(CPIBMgr_Ettrin::GetInstance().SetNNIConfig(image, 1, 20), PIBStatus::PIB_OK) << n;
            }
        }
    }
}

TEST(ManagerRobustnessTest, TruncatedPlainBlocks)
{
    for (const bool brivo : {true, false}) {
        const std::vector<uint8_t> whole = brivo ? test::MakeBrivoPib() : test::MakeOskelPib();
        for (size_t n = 0; n < whole.size(); ++n) {
            std::vector<uint8_t> pib = Prefix(whole, n);
            std::array<uint8_t, 16> key{};
            if (brivo) {
                (void)CPIBMgr_Brivo::GetInstance().GetNMK(pib, key);
                ASSERT_NE(CPIBMgr_Brivo::GetInstance().UpdateMulticastList(pib, kAddresses), PIBStatus::PIB_OK) << n;
                (void)CPIBMgr_Brivo::GetInstance().AttachAndChecksum(pib);
            } else {
                (void)CPIBMgr_Oskel::GetInstance().GetNMK(pib, key);
                ASSERT_NE(CPIBMgr_Oskel::GetInstance().UpdateMulticastList(pib, kAddresses), PIBStatus::PIB_OK) << n;
                (void)CPIBMgr_Oskel::GetInstance().AttachAndChecksum(pib);
            }
        }
    }
}

// Forged counts and lengths inside otherwise sound images.
TEST(ManagerRobustnessTest, ForgedCountsAndLengths)
{
    struct NvmCase {
        const char* name;
        uint32_t offset;
        uint32_t value;
    };
    const NvmCase kNvmCases[] = {
        {"PIB length 0xFFFFFFFC", test::kFixturePibHeader + 16, 0xFFFFFFFC},
        {"PIB offset 0xFFFFFFF0", test::kFixturePibHeader + 8, 0xFFFFFFF0},
        {"manifest length 0xFFFFFFF8", 16, 0xFFFFFFF8},
        {"element length 0xFFFFFFF8", test::kFixtureManifest + 4, 0xFFFFFFF8},
        {"next header back to 0", 28, 0},
        {"next header to itself", test::kFixturePibHeader + 28, test::kFixturePibHeader},
    };
    for (const NvmCase& c : kNvmCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> image = test::MakeNvmImage(test::kEttrinPibLength);
        test::PutLe32(image, c.offset, c.value);
        // Only the header checksums are made right, so the forged field is
        // what the walk meets (image checksums would follow forged offsets).
        for (const uint32_t header : {0u, test::kFixturePibHeader}) {
            const std::span<const uint8_t> words(image.data() + header, 92);
            test::PutLe32(image, header + 92, test::FixtureChecksum(words));
        }
        std::array<uint8_t, 16> key{};
        uint8_t enable = 0;
        uint8_t sir = 0;
        (void)CPIBMgr_Caldra::GetInstance().GetNMK(image, key);
        (void)CPIBMgr_Caldra::GetInstance().UpdateMulticastList(image, kAddresses);
        (void)CPIBMgr_Ettrin::GetInstance().GetNNIConfig(image, enable, sir);
        (void)CPIBMgr_Ettrin::GetInstance().SetNNIConfig(image, 1, 20);
        (void)CPIBMgr_Caldra::GetInstance().RecomputeNvmChecksums(image);
        (void)CountNvmImages(image);
        (void)FindNthPibImage(1, image);
    }
    for (const uint8_t count : {uint8_t{33}, uint8_t{128}, uint8_t{255}}) {
        std::vector<uint8_t> image = test::MakeNvmImage(test::kCaldraPibLength);
        test::FixturePib(image)[1028] = count;
        test::FixNvmChecksums(image);
        const std::vector<uint8_t> before = image;
        EXPECT_EQ(CPIBMgr_Caldra::GetInstance().UpdateMulticastList(image, kAddresses), PIBStatus::PIB_IMAGE_INVALID);
        EXPECT_EQ(image, before);
    }
}

// Chains whose every checksum holds but whose header lies inside an image,
// or whose PIB is another header's image too: each writer refuses them with
// the buffer byte for byte as it was, since a write there changes a header
// or leaves a checksum stale. On a sound chain
// the same calls succeed and leave a chain that validates.
TEST(ManagerRobustnessTest, HeadersInsideImagesAndSharedImagesAreRefusedUntouched)
{
    struct Writer {
        const char* name;
        void (*prepare)(std::vector<uint8_t>&); // what the input holds before the call
        bool (*call)(std::vector<uint8_t>&);    // true on success
    };
    const Writer kWriters[] = {
        {"multicast update", [](std::vector<uint8_t>&) {},
         [](std::vector<uint8_t>& i) {
             return CPIBMgr_Caldra::GetInstance().UpdateMulticastList(i, kAddresses) == PIBStatus::PIB_OK;
         }},
        {"NNI set", [](std::vector<uint8_t>&) {},
         [](std::vector<uint8_t>& i) { return CPIBMgr_Ettrin::GetInstance().SetNNIConfig(i, 1, 20) == PIBStatus::PIB_OK; }},
        {"checksum rewrite after a PIB change", [](std::vector<uint8_t>& i) { test::FixturePib(i)[8] ^= 0x5A; },
         [](std::vector<uint8_t>& i) { return CPIBMgr_Caldra::GetInstance().RecomputeNvmChecksums(i) == 1; }},
    };
    using test::NvmOverlap;
    const struct {
        const char* name;
        NvmOverlap kind;
        uint32_t inside;
    } kChains[] = {
        {"PIB header on the first list entry", NvmOverlap::PibHeaderInsidePib, 1032},
        {"PIB header on the NNI byte", NvmOverlap::PibHeaderInsidePib, 7450 - 28},
        {"next header on the first list entry", NvmOverlap::NextHeaderInsidePib, 1032},
        {"next-header offset on the NNI byte", NvmOverlap::NextHeaderInsidePib, 7450},
        {"manifest over the PIB header", NvmOverlap::PibHeaderInsideManifest, 0},
        {"a second image over the PIB", NvmOverlap::ImageOverPib, 0},
    };
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        for (const auto& c : kChains) {
            SCOPED_TRACE(c.name);
            std::vector<uint8_t> image = test::MakeOverlappingNvmImage(c.kind, test::kEttrinPibLength, c.inside);
            ASSERT_TRUE(test::NvmChecksumsHold(image));
            w.prepare(image);
            const std::vector<uint8_t> before = image;
            EXPECT_FALSE(w.call(image));
            EXPECT_EQ(image, before);
        }
        std::vector<uint8_t> sound = test::MakeNvmImage(test::kEttrinPibLength);
        w.prepare(sound);
        EXPECT_TRUE(w.call(sound));
        EXPECT_TRUE(CNvmImageView(sound).ValidateChain());
    }
}

} // namespace
} // namespace halvex
