#include "devicelogic/pib/detail/MulticastList.h"

#include <vector>

#include <gtest/gtest.h>

namespace halvex::pib::detail {
namespace {

// The list engine on its own: a list smaller than its shape or a capacity
// beyond the largest list is refused without a write.
TEST(MulticastListTest, ShapeAndBufferAreChecked)
{
    std::vector<uint8_t> list(MulticastListBytes({10, true}) - 1, 0);
    const std::vector<IPv4Address> one{{239, 0, 0, 1}};
    EXPECT_EQ(AddMulticastAddresses(list, {10, true}, one), MulticastAddResult::CorruptCount);
    std::vector<uint8_t> big(MulticastListBytes({40, false}), 0);
    EXPECT_EQ(AddMulticastAddresses(big, {40, false}, one), MulticastAddResult::CorruptCount);
    EXPECT_TRUE(std::all_of(big.begin(), big.end(), [](uint8_t b) { return b == 0; }));
}

TEST(MulticastListTest, SingleCountListKeepsItsThreeHeaderBytes)
{
    std::vector<uint8_t> list(MulticastListBytes({32, false}), 0);
    list[1] = 0xAA;
    list[2] = 0xBB;
    list[3] = 0xCC;
    const std::vector<IPv4Address> two{{239, 0, 0, 1}, {239, 0, 0, 2}};
    ASSERT_EQ(AddMulticastAddresses(list, {32, false}, two), MulticastAddResult::Added);
    EXPECT_EQ((std::vector<uint8_t>{list.begin(), list.begin() + 4}), (std::vector<uint8_t>{2, 0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(list[4 + 20 + 15], 2);
}

} // namespace
} // namespace halvex::pib::detail
