#include "devicelogic/imagecore/Sha256.h"

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "fixtures/images/HexText.h"

namespace halvex {
namespace {

std::string Hex(const uint8_t* d, size_t n)
{
    return test::HexText({d, n}, test::HexCase::Lower);
}

std::string Sha256Hex(const std::string& message, size_t pieces = 1)
{
    sSha256Context ctx;
    EXPECT_EQ(Sha256Reset(&ctx), ShaResult::Success);
    // Fed in `pieces` parts, so block boundaries fall inside Input calls.
    const size_t step = message.size() / pieces + 1;
    for (size_t at = 0; at < message.size(); at += step) {
        const std::string part = message.substr(at, step);
        EXPECT_EQ(Sha256Input(&ctx, reinterpret_cast<const uint8_t*>(part.data()), part.size()), ShaResult::Success);
    }
    std::array<uint8_t, 32> digest{};
    EXPECT_EQ(Sha256Result(&ctx, digest.data()), ShaResult::Success);
    return Hex(digest.data(), digest.size());
}

TEST(Sha256Test, KnownDigests)
{
    const struct {
        std::string message;
        const char* digest;
    } kCases[] = {
        // FIPS 180-2 examples.
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        // Lengths around the padding boundaries.
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
        {std::string(120, 'a'), "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
        {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.message.size());
        EXPECT_EQ(Sha256Hex(c.message), c.digest);
        EXPECT_EQ(Sha256Hex(c.message, 3), c.digest);
    }
}

TEST(Sha256Test, Sha224SharesTheContext)
{
    sSha256Context ctx;
    ASSERT_EQ(Sha224Reset(&ctx), ShaResult::Success);
    ASSERT_EQ(Sha224Input(&ctx, reinterpret_cast<const uint8_t*>("abc"), 3), ShaResult::Success);
    std::array<uint8_t, 28> digest{};
    ASSERT_EQ(Sha224Result(&ctx, digest.data()), ShaResult::Success);
    EXPECT_EQ(Hex(digest.data(), digest.size()), "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7");
}

TEST(Sha256Test, ErrorsAreSticky)
{
    const uint8_t byte = 'x';
    sSha256Context ctx;
    std::array<uint8_t, 32> first{}, again{};
    ASSERT_EQ(Sha256Reset(&ctx), ShaResult::Success);
    ASSERT_EQ(Sha256Input(&ctx, &byte, 1), ShaResult::Success);
    ASSERT_EQ(Sha256Result(&ctx, first.data()), ShaResult::Success);
    ASSERT_EQ(Sha256Result(&ctx, again.data()), ShaResult::Success);
    EXPECT_EQ(first, again) << "a second Result must give the same digest";
    EXPECT_EQ(Sha256Input(&ctx, &byte, 1), ShaResult::StateError);
    EXPECT_EQ(Sha256Result(&ctx, again.data()), ShaResult::StateError);
    ASSERT_EQ(Sha256Reset(&ctx), ShaResult::Success);

    EXPECT_EQ(Sha256FinalBits(&ctx, 0xFF, 0), ShaResult::Success);
    EXPECT_EQ(ctx.computed, 0) << "zero final bits must not finalize";
    EXPECT_EQ(Sha256FinalBits(&ctx, 0xFF, 8), ShaResult::BadParam);
    EXPECT_EQ(Sha256Input(&ctx, &byte, 1), ShaResult::BadParam);

    EXPECT_EQ(Sha256Reset(nullptr), ShaResult::Null);
    ASSERT_EQ(Sha256Reset(&ctx), ShaResult::Success);
    EXPECT_EQ(Sha256Input(&ctx, nullptr, 1), ShaResult::Null);
    EXPECT_EQ(Sha256Input(&ctx, nullptr, 0), ShaResult::Success);
    EXPECT_EQ(Sha256Result(&ctx, nullptr), ShaResult::Null);

    // The 64-bit bit count overflowing is "input too long".
    ctx.lengthHigh = 0xFFFFFFFF;
    ctx.lengthLow = 0xFFFFFFF8;
    EXPECT_EQ(Sha256Input(&ctx, &byte, 1), ShaResult::InputTooLong);
}

TEST(Sha256Test, FinalBitsAddsTheLeadingBits)
{
    // Messages whose length is not a whole number of bytes; only the n
    // high-order bits of the last byte count.
    const struct {
        std::string bytes;
        uint8_t bits;
        unsigned n;
        const char* digest;
    } kCases[] = {
        {"", 0x68, 5, "d6d3e02a31a84a8caa9718ed6c2057be09db45e7823eb5079ce7a573a3760f95"},
        {"abc", 0xBF, 3, "99c11363a639c43c3e2260fad4d88738c6cec296487a43f76a76d9f967a71c9a"},
        {std::string(55, 'a'), 0xFE, 7, "8f10e8f0bc35003b4578ec913431882db6e0f5b625bcb54c55bac6d644f2c466"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.digest);
        sSha256Context ctx;
        std::array<uint8_t, 32> digest{};
        ASSERT_EQ(Sha256Reset(&ctx), ShaResult::Success);
        ASSERT_EQ(Sha256Input(&ctx, reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()), ShaResult::Success);
        ASSERT_EQ(Sha256FinalBits(&ctx, c.bits, c.n), ShaResult::Success);
        ASSERT_EQ(Sha256Result(&ctx, digest.data()), ShaResult::Success);
        EXPECT_EQ(Hex(digest.data(), digest.size()), c.digest);
    }
}

} // namespace
} // namespace halvex
