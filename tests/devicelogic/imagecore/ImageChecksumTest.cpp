#include "devicelogic/imagecore/ImageChecksum.h"

#include <array>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace halvex {
namespace {

const uint8_t* Text(const char* s)
{
    return reinterpret_cast<const uint8_t*>(s);
}

TEST(ImageChecksumTest, KnownValues)
{
    const std::array<uint8_t, 8> twoEqualWords{1, 2, 3, 4, 1, 2, 3, 4};
    const struct {
        const char* name;
        const uint8_t* data;
        size_t words;
        uint32_t expected;
    } kCases[] = {
        {"abcd", Text("abcd"), 1, 0x9B9C9D9E},
        {"abcdefgh", Text("abcdefgh"), 2, 0xF3FBFBFB},
        {"abcdefg as one word", Text("abcdefg"), 7 / 4, 0x9B9C9D9E},
        {"no words", nullptr, 0, 0xFFFFFFFF},
        {"two equal words cancel", twoEqualWords.data(), 2, 0xFFFFFFFF},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ComputeImageChecksum(c.data, c.words), c.expected);
        EXPECT_TRUE(VerifyImageChecksum(c.data, c.words, c.expected));
        EXPECT_FALSE(VerifyImageChecksum(c.data, c.words, c.expected ^ 1));
    }
    EXPECT_EQ(AccumulateImageChecksum(0x12345678, nullptr, 0), 0x12345678u);
}

TEST(ImageChecksumTest, RunningFormAndAlignment)
{
    std::vector<uint8_t> data(64 + 1);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 37 + 11);
    }
    const uint32_t whole = ComputeImageChecksum(data.data(), 16);
    for (size_t split : {0u, 1u, 7u, 15u, 16u}) {
        SCOPED_TRACE(split);
        const uint32_t a = AccumulateImageChecksum(0, data.data(), split);
        EXPECT_EQ(~AccumulateImageChecksum(a, data.data() + 4 * split, 16 - split), whole);
    }
    // The same bytes one address further on give the same result.
    std::vector<uint8_t> shifted(data.size() + 1);
    std::memcpy(shifted.data() + 1, data.data(), data.size());
    EXPECT_EQ(ComputeImageChecksum(shifted.data() + 1, 16), whole);
}

TEST(ImageChecksumTest, StoredInTheRecordItCovers)
{
    std::vector<uint8_t> record(96);
    for (size_t i = 0; i < record.size(); ++i) {
        record[i] = static_cast<uint8_t>(i);
    }
    ASSERT_TRUE(StoreImageChecksumInRecord(record, 92));
    // Over words 0..22 alone, or all 24 with the field zeroed.
    const uint32_t stored = record[92] | record[93] << 8 | record[94] << 16 | uint32_t{record[95]} << 24;
    EXPECT_TRUE(VerifyImageChecksum(record.data(), 23, stored));
    std::vector<uint8_t> zeroed = record;
    std::fill_n(zeroed.begin() + 92, 4, 0);
    EXPECT_EQ(ComputeImageChecksum(zeroed), ComputeImageChecksum(record.data(), 23));
    EXPECT_FALSE(StoreImageChecksumInRecord(record, 93)) << "field past the record";

    // The verifying side: what was stored verifies, any changed bit does not,
    // and a field that is not one of the record's whole words never does.
    EXPECT_TRUE(VerifyImageChecksumInRecord(record, 92));
    for (const size_t bit : {0u, 7u, 92u * 8, 95u * 8 + 7}) {
        SCOPED_TRACE(bit);
        auto changed = record;
        changed[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        EXPECT_FALSE(VerifyImageChecksumInRecord(changed, 92));
    }
    EXPECT_FALSE(VerifyImageChecksumInRecord(record, 90)) << "not a whole word";
    EXPECT_FALSE(VerifyImageChecksumInRecord(std::span(record).first(94), 92)) << "field in the partial word";
}

} // namespace
} // namespace halvex
