#include "devicelogic/imagecore/CNvmImageView.h"

#include <vector>

#include <gtest/gtest.h>

#include "devicelogic/imagecore/CCStreamAccessStrategy_MemoryBuffer.h"
#include "fixtures/images/NvmImageBuilder.h"

namespace halvex {
namespace {

using test::kFixturePibHeader;
using test::PutLe32;

std::vector<uint8_t> Fixture()
{
    return test::MakeNvmImage(test::kCaldraPibLength);
}

TEST(CNvmImageViewTest, ChainOfTheFixtureValidates)
{
    std::vector<uint8_t> image = Fixture();
    const CNvmImageView view(image);
    EXPECT_TRUE(view.ValidateChain());
    const auto second = view.SecondHeader();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->offset, kFixturePibHeader);
    EXPECT_EQ(second->header.imageType, 15u);
    const auto pib = view.FindFirst(NvmImageType::Pib);
    ASSERT_TRUE(pib);
    EXPECT_EQ(pib->offset, kFixturePibHeader);
    const auto bytes = view.ImageOf(pib->header);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->data(), image.data() + test::kFixturePib);
    EXPECT_EQ(bytes->size(), test::kCaldraPibLength);
}

TEST(CNvmImageViewTest, ASingleHeaderChainValidates)
{
    std::vector<uint8_t> image = Fixture();
    PutLe32(image, 28, 0xFFFFFFFF);
    test::FixNvmChecksums(image, 0);
    const CNvmImageView view(image);
    EXPECT_TRUE(view.ValidateChain());
    EXPECT_FALSE(view.SecondHeader());
    EXPECT_FALSE(view.FindFirst(NvmImageType::Pib));
}

// Recomputes the header checksum only, so the header itself stays sound.
void RefreshHeaderSum(std::vector<uint8_t>& image, size_t header)
{
    PutLe32(image, header + 92, test::FixtureChecksum(std::span<const uint8_t>(image).subspan(header, 92)));
}

TEST(CNvmImageViewTest, BrokenChainsAreRefused)
{
    using Change = void (*)(std::vector<uint8_t>&);
    const struct {
        const char* name;
        Change change;
    } kCases[] = {
        {"header checksum off by one bit", [](std::vector<uint8_t>& i) { i[92] ^= 1; }},
        {"image checksum wrong", [](std::vector<uint8_t>& i) { i[kFixturePibHeader + 20] ^= 1; RefreshHeaderSum(i, kFixturePibHeader); }},
        {"image length 6, its one-word checksum right",
         [](std::vector<uint8_t>& i) {
             PutLe32(i, kFixturePibHeader + 16, 6);
             PutLe32(i, kFixturePibHeader + 20, test::FixtureChecksum(std::span<const uint8_t>(i).subspan(test::kFixturePib, 4)));
             RefreshHeaderSum(i, kFixturePibHeader);
         }},
        {"image offset not a multiple of 4",
         [](std::vector<uint8_t>& i) { PutLe32(i, kFixturePibHeader + 8, 218); RefreshHeaderSum(i, kFixturePibHeader); }},
        {"image past the file",
         [](std::vector<uint8_t>& i) { PutLe32(i, kFixturePibHeader + 16, 8840); RefreshHeaderSum(i, kFixturePibHeader); }},
        {"next header points back",
         [](std::vector<uint8_t>& i) { PutLe32(i, kFixturePibHeader + 28, 0x40); RefreshHeaderSum(i, kFixturePibHeader); }},
        {"next header points at itself",
         [](std::vector<uint8_t>& i) { PutLe32(i, kFixturePibHeader + 28, kFixturePibHeader); RefreshHeaderSum(i, kFixturePibHeader); }},
        {"next header overlaps this one", [](std::vector<uint8_t>& i) { PutLe32(i, 28, 48); RefreshHeaderSum(i, 0); }},
        {"next header past the file", [](std::vector<uint8_t>& i) { PutLe32(i, 28, 9000); RefreshHeaderSum(i, 0); }},
        {"next header at a huge offset", [](std::vector<uint8_t>& i) { PutLe32(i, 28, 0xFFFFFFF0); RefreshHeaderSum(i, 0); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> image = Fixture();
        c.change(image);
        EXPECT_FALSE(CNvmImageView(image).ValidateChain());
    }
}

TEST(CNvmImageViewTest, WalksNeverLeaveTheImageOrLoop)
{
    std::vector<uint8_t> image = Fixture();
    // Header 1 names header 0 as its next: the walk must end, not loop.
    PutLe32(image, kFixturePibHeader + 28, 0);
    PutLe32(image, kFixturePibHeader + 36, 99);
    const CNvmImageView view(image);
    EXPECT_FALSE(view.FindFirst(NvmImageType::Pib));
    PutLe32(image, kFixturePibHeader + 28, 4);
    EXPECT_FALSE(view.FindFirst(NvmImageType::Pib));
    const auto at = view.HeaderAt(kFixturePibHeader);
    ASSERT_TRUE(at);
    NvmHeaderAt next;
    EXPECT_EQ(view.Follow(*at, next), NvmStep::Broken);
    EXPECT_FALSE(view.HeaderAt(image.size() - 95));
}

TEST(CNvmImageViewTest, RefreshRewritesBothChecksums)
{
    std::vector<uint8_t> image = Fixture();
    image[test::kFixturePib + 100] = 0x42;
    EXPECT_FALSE(CNvmImageView(image).ValidateChain());
    ASSERT_TRUE(RefreshNvmChecksums(image, kFixturePibHeader));
    EXPECT_TRUE(CNvmImageView(image).ValidateChain());
    EXPECT_FALSE(RefreshNvmChecksums(image, static_cast<uint32_t>(image.size() - 10)));
    PutLe32(image, kFixturePibHeader + 16, 0xFFFFFFF0);
    const std::vector<uint8_t> before = image;
    EXPECT_FALSE(RefreshNvmChecksums(image, kFixturePibHeader));
    EXPECT_EQ(image, before);
}

// Chains whose checksums all hold but whose header lies inside an image, or
// whose PIB is another header's image too: any refresh would leave a
// checksum stale, so they fail validation and the refresh writes nothing.
TEST(CNvmImageViewTest, HeadersInsideImagesAndSharedImagesAreRefused)
{
    using test::NvmOverlap;
    for (const NvmOverlap kind : {NvmOverlap::PibHeaderInsidePib, NvmOverlap::NextHeaderInsidePib,
                                  NvmOverlap::PibHeaderInsideManifest, NvmOverlap::ImageOverPib}) {
        SCOPED_TRACE(static_cast<int>(kind));
        std::vector<uint8_t> image = test::MakeOverlappingNvmImage(kind, test::kCaldraPibLength);
        ASSERT_TRUE(test::NvmChecksumsHold(image));
        const CNvmImageView view(image);
        EXPECT_FALSE(view.ValidateChain());
        const auto pib = view.FindFirst(NvmImageType::Pib);
        ASSERT_TRUE(pib);
        EXPECT_EQ(pib->offset, test::OverlapPibHeader(kind));

        image[test::kFixturePib + 8] ^= 0x5A; // a change the refresh would cover
        const std::vector<uint8_t> before = image;
        EXPECT_FALSE(RefreshNvmChecksums(image, pib->offset));
        EXPECT_EQ(image, before);
    }
    // A header that is not on the chain is not refreshed either.
    std::vector<uint8_t> image = Fixture();
    PutLe32(image, 28, 0xFFFFFFFF);
    test::FixNvmChecksums(image, 0);
    const std::vector<uint8_t> before = image;
    EXPECT_FALSE(RefreshNvmChecksums(image, kFixturePibHeader));
    EXPECT_EQ(image, before);
}

// An empty image holds no byte, so no header either, wherever it starts:
// the chain validates and the PIB behind it can be refreshed. One word at
// the same place is inside the header, and refused.
TEST(CNvmImageViewTest, EmptyImagesHoldNoHeader)
{
    for (const uint32_t offset : {0u, 24u, 92u}) {
        SCOPED_TRACE(offset);
        std::vector<uint8_t> image = Fixture();
        image.resize(nvmhdr::kSize); // the only header
        PutLe32(image, nvmhdr::kImageOffset, offset);
        PutLe32(image, nvmhdr::kImageLength, 0);
        PutLe32(image, nvmhdr::kNextHeader, nvmhdr::kLastHeader);
        test::FixNvmChecksums(image, 0);
        EXPECT_TRUE(CNvmImageView(image).ValidateChain());
        CCStreamAccessStrategy_MemoryBuffer stream{std::span<const uint8_t>(image)};
        EXPECT_TRUE(ValidateNvmChain(stream));

        PutLe32(image, nvmhdr::kImageLength, 4);
        test::FixNvmChecksums(image, 0);
        EXPECT_FALSE(CNvmImageView(image).ValidateChain());
    }

    // The manifest's image empty inside the PIB's header.
    std::vector<uint8_t> image = Fixture();
    PutLe32(image, nvmhdr::kImageOffset, kFixturePibHeader + 24);
    PutLe32(image, nvmhdr::kImageLength, 0);
    test::FixNvmChecksums(image, 0);
    ASSERT_TRUE(CNvmImageView(image).ValidateChain());
    image[test::kFixturePib + 100] = 0x42;
    ASSERT_TRUE(RefreshNvmChecksums(image, kFixturePibHeader));
    EXPECT_TRUE(CNvmImageView(image).ValidateChain());
}

TEST(CNvmImageViewTest, TruncatedImagesAreRefused)
{
    const std::vector<uint8_t> image = Fixture();
    for (size_t n = 0; n < image.size(); n += (n < 400 ? 1 : 61)) {
        std::vector<uint8_t> prefix(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(n));
        const CNvmImageView view(prefix);
        ASSERT_FALSE(view.ValidateChain()) << n;
        const auto pib = view.FindFirst(NvmImageType::Pib);
        if (pib) {
            EXPECT_FALSE(view.ImageOf(pib->header)) << n;
        }
    }
}

} // namespace
} // namespace halvex
