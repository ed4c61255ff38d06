// Image checks before a transfer: plain PIB checksums, NVM chains with the
// manifest's chip text, older firmware chains, and PIB header finalisation.
#include "devicelogic/comm/families/ImageChecks.h"

#include <cstring>

#include <gtest/gtest.h>

#include "devicelogic/comm/families/CDeviceCaldra.h"
#include "devicelogic/comm/frames/MMEResult.h"
#include "fixtures/images/NvmImageBuilder.h"

using namespace halvex::test;

TEST(ImageChecksTest, PlainPibSetAndVerify)
{
    CDeviceOskel oskel;
    auto pib = MakeOskelPib();
    pib[100] ^= 0xFF;
    const auto before = pib;
    uint8_t type = 0;
    EXPECT_EQ(oskel.VerifyPIBImage(3, pib, type), MME_FAIL);
    EXPECT_EQ(pib, before); // verifying never alters the image
    ASSERT_EQ(oskel.SetPIBChecksum(pib), MME_OK);
    EXPECT_EQ(GetLe32(pib, 8), FixtureChecksum([&] { auto c = pib; PutLe32(c, 8, 0); return c; }()));
    const auto fixed = pib;
    EXPECT_EQ(oskel.VerifyPIBImage(3, pib, type), MME_OK);
    EXPECT_EQ(pib, fixed);
    EXPECT_EQ(oskel.SetPIBChecksum(std::span<uint8_t>(pib).first(8)), MME_FAIL);
}

TEST(ImageChecksTest, NvmChainChecksAndFinalisation)
{
    CDeviceCaldra caldra;
    auto image = MakeNvmImage(kCaldraPibLength);
    uint8_t type = 0;
    EXPECT_EQ(caldra.VerifyFirmwareImage(0x2C97FC, image, type), MME_OK);
    EXPECT_EQ(type, 15);

    FixturePib(image)[10] ^= 1; // a changed PIB byte breaks its image checksum
    EXPECT_EQ(caldra.VerifyPIBImage(0x2C97FC, image, type), MME_FAIL);
    ASSERT_EQ(caldra.SetPIBChecksum(image), MME_OK);
    EXPECT_EQ(caldra.VerifyPIBImage(0x2C97FC, image, type), MME_OK);

    auto badFirst = image;
    PutLe32(badFirst, kFixtureManifestHeader + 36, 18);
    EXPECT_EQ(caldra.VerifyPIBImage(0x2C97FC, badFirst, type), MME_FAIL);
    EXPECT_EQ(mme::FinalizeNvmPIBHeader(badFirst), MME_IMAGE_INVALID);
    // A chain without a PIB header cannot be finalised.
    auto noPib = image;
    PutLe32(noPib, kFixturePibHeader + 36, 7);
    EXPECT_EQ(mme::FinalizeNvmPIBHeader(noPib), MME_IMAGE_INVALID);
    EXPECT_EQ(caldra.VerifyPIBImage(0x2C97FC, std::span(image).first(150), type), MME_FAIL);
}

// What the image core refuses is refused before an upgrade sends it: an
// image length that is not a multiple of 4 (its last bytes under no
// checksum), and a header inside an image or a PIB that is another header's
// image too, whose checksums the PIB header's finalisation cannot make right
// (it writes nothing then).
TEST(ImageChecksTest, ChainsTheImageCoreRefusesAreRefused)
{
    CDeviceCaldra caldra;
    uint8_t type = 0;
    const std::vector<uint8_t> pib(kCaldraPibLength + 2, 0);
    auto ragged = MakeNvmImage(pib);
    ASSERT_TRUE(NvmChecksumsHold(ragged));
    EXPECT_EQ(caldra.VerifyFirmwareImage(0x2C97FC, ragged, type), MME_FAIL);
    EXPECT_EQ(caldra.VerifyPIBImage(0x2C97FC, ragged, type), MME_FAIL);

    for (const NvmOverlap kind : {NvmOverlap::PibHeaderInsidePib, NvmOverlap::NextHeaderInsidePib,
                                  NvmOverlap::PibHeaderInsideManifest, NvmOverlap::ImageOverPib}) {
        SCOPED_TRACE(static_cast<int>(kind));
        auto image = MakeOverlappingNvmImage(kind, kCaldraPibLength);
        ASSERT_TRUE(NvmChecksumsHold(image));
        EXPECT_EQ(caldra.VerifyPIBImage(0x2C97FC, image, type), MME_FAIL);
        FixturePib(image)[8] ^= 0x5A;
        const auto before = image;
        EXPECT_EQ(mme::FinalizeNvmPIBHeader(image), MME_IMAGE_INVALID);
        EXPECT_EQ(caldra.SetPIBChecksum(image), MME_FAIL);
        EXPECT_EQ(image, before);
    }
}

// An empty image holds no header, wherever it starts: the transfer check
// and the finalisation take the chain as the image core does.
TEST(ImageChecksTest, AnEmptyImageInsideAHeaderIsNoOverlap)
{
    CDeviceCaldra caldra;
    uint8_t type = 0;
    auto only = MakeNvmImage(kCaldraPibLength);
    only.resize(96);
    PutLe32(only, 8, 24);
    PutLe32(only, 16, 0);
    PutLe32(only, 28, 0xFFFFFFFF);
    FixNvmChecksums(only, 0);
    EXPECT_EQ(caldra.VerifyFirmwareImage(0x2C97FC, only, type), MME_OK);

    auto image = MakeNvmImage(kCaldraPibLength);
    PutLe32(image, kFixtureManifestHeader + 8, kFixturePibHeader + 24);
    PutLe32(image, kFixtureManifestHeader + 16, 0);
    FixNvmChecksums(image, kFixtureManifestHeader);
    EXPECT_EQ(caldra.VerifyPIBImage(0x2C97FC, image, type), MME_OK);
    FixturePib(image)[8] ^= 0x5A;
    ASSERT_EQ(mme::FinalizeNvmPIBHeader(image), MME_OK);
    EXPECT_EQ(caldra.VerifyPIBImage(0x2C97FC, image, type), MME_OK);
}

TEST(ImageChecksTest, ManifestChipText)
{
    auto elements = [](const char* text) {
        std::vector<uint8_t> e(8 + std::strlen(text));
        PutLe32(e, 0, 16);
        PutLe32(e, 4, static_cast<uint32_t>(std::strlen(text)));
        std::memcpy(e.data() + 8, text, std::strlen(text));
        return e;
    };
    const struct { DeviceChipId chip; const char* text; int expected; } kCases[] = {
        {0x2C97FC, "x-Caldra-1", MME_OK},
        {0x2C97FC, "x-Ettrin-1", MME_IMAGE_CHIP_MISMATCH},
        {0x2C9700, "x-Caldra", MME_OK},
        {0x2E3502, "fw-Ettrin-7", MME_OK},
        {0x2E3502, "fw-Caldra-7", MME_IMAGE_CHIP_MISMATCH},
        {0x2E3502, "nodash", MME_IMAGE_CHIP_MISMATCH},
        {0x2A63EC, "x-Anything", MME_OK},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(mme::CheckManifestChip(c.chip, elements(c.text)), c.expected);
    }
    EXPECT_EQ(mme::CheckManifestChip(0x2C97FC, {}), MME_OK);
}

TEST(ImageChecksTest, OldFirmwareChain)
{
    // Two 44-byte headers, each describing 8 bytes of image behind them.
    std::vector<uint8_t> fw(44 * 2 + 16, 0);
    auto header = [&](size_t at, uint32_t imageOffset, uint8_t type, uint32_t next) {
        PutLe32(fw, at + 4, imageOffset);
        PutLe32(fw, at + 12, 8);
        fw[at + 25] = type;
        PutLe32(fw, at + 36, next);
    };
    header(0, 88, 1, 44);
    header(44, 96, 2, 0);
    for (size_t i = 88; i < fw.size(); ++i) fw[i] = static_cast<uint8_t>(i);
    auto seal = [&](size_t at, uint32_t imageOffset) {
        PutLe32(fw, at + 16, FixtureChecksum(std::span(fw).subspan(imageOffset, 8)));
        PutLe32(fw, at + 40, 0);
        PutLe32(fw, at + 40, FixtureChecksum(std::span(fw).subspan(at, 44)));
    };
    seal(0, 88);
    seal(44, 96);
    CDeviceOskel oskel;
    uint8_t type = 0;
    EXPECT_EQ(oskel.VerifyFirmwareImage(3, fw, type), MME_OK);
    EXPECT_EQ(type, 2);

    auto loop = fw;
    PutLe32(loop, 44 + 36, 0 + 0); // last, fine; now make header 1 point back to 0
    PutLe32(loop, 44 + 36, 4);
    EXPECT_EQ(oskel.VerifyFirmwareImage(3, loop, type), MME_FAIL);
    auto badType = fw;
    badType[25] = 11;
    EXPECT_EQ(oskel.VerifyFirmwareImage(3, badType, type), MME_FAIL);
    auto corrupt = fw;
    corrupt[90] ^= 1;
    EXPECT_EQ(oskel.VerifyFirmwareImage(3, corrupt, type), MME_FAIL);
}
