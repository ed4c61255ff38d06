#include "devicelogic/imagecore/CNvmElementList.h"

#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "devicelogic/imagecore/CCStreamAccessStrategy_MemoryBuffer.h"
#include "fixtures/images/NvmImageBuilder.h"

namespace halvex {
namespace {

using test::PutLe32;

// Two elements {2, 4, 0x11223344} {3, 4, 0x05} and 8 spare bytes.
std::vector<uint8_t> TwoElements()
{
    std::vector<uint8_t> b(32, 0);
    PutLe32(b, 0, 2);
    PutLe32(b, 4, 4);
    PutLe32(b, 8, 0x11223344);
    PutLe32(b, 12, 3);
    PutLe32(b, 16, 4);
    PutLe32(b, 20, 5);
    return b;
}

TEST(CNvmElementListTest, FindReadAndWrite)
{
    std::vector<uint8_t> bytes = TwoElements();
    CCStreamAccessStrategy_MemoryBuffer stream{std::span<uint8_t>(bytes)};
    CNvmElementList list;
    ASSERT_TRUE(list.Init(stream, 0, 24));
    sNvmElementRef ref;
    ASSERT_TRUE(list.Find(3, ref));
    EXPECT_EQ(ref.offset, 12u);
    EXPECT_EQ(ref.length, 4u);
    EXPECT_FALSE(list.Find(16, ref));

    ASSERT_TRUE(list.Find(2, ref));
    // Past the element but inside the list: reads into the next element.
    std::array<uint8_t, 8> eight{};
    ASSERT_TRUE(list.Read(ref, 0, eight));
    EXPECT_EQ(eight[4], 3);
    // Past the list: refused.
    std::array<uint8_t, 17> seventeen{}; // 8 + 17 > 24
    EXPECT_FALSE(list.Read(ref, 0, seventeen));
    EXPECT_FALSE(list.Read(ref, 0xFFFFFFFF, std::span<uint8_t>(eight).first(1)));

    const std::array<uint8_t, 4> value{9, 9, 9, 9};
    ASSERT_TRUE(list.WriteAll(ref, value));
    EXPECT_EQ(bytes[8], 9);
    EXPECT_FALSE(list.Write(ref, 13, value)) << "write past the list end";
    EXPECT_EQ(bytes[24], 0);
}

TEST(CNvmElementListTest, MalformedListsEndTheWalk)
{
    const struct {
        const char* name;
        uint32_t listLength;
        size_t at;
        uint32_t value;
    } kCases[] = {
        {"length wraps the position", 24, 4, 0xFFFFFFF8},
        {"length runs past the list", 24, 4, 100},
        {"list shorter than a header", 6, 0, 2},
        {"list longer than the stream", 4096, 0, 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = TwoElements();
        PutLe32(bytes, c.at, c.value);
        CCStreamAccessStrategy_MemoryBuffer stream{std::span<uint8_t>(bytes)};
        CNvmElementList list;
        (void)list.Init(stream, 0, c.listLength);
        sNvmElementRef ref;
        EXPECT_FALSE(list.Find(3, ref));
    }
}

TEST(CNvmElementListTest, AppendStaysInsideTheList)
{
    std::vector<uint8_t> bytes(24, 0xAA);
    CCStreamAccessStrategy_MemoryBuffer stream{std::span<uint8_t>(bytes)};
    CNvmElementList list;
    ASSERT_TRUE(list.Init(stream, 0, 20));
    const std::array<uint8_t, 4> payload{1, 2, 3, 4};
    const auto ref = list.Append(7, payload);
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->offset, 0u);
    EXPECT_EQ(list.Used(), 12u);
    EXPECT_FALSE(list.Append(8, payload)) << "would end at 24, past the 20-byte list";
    EXPECT_EQ(bytes[12], 0xAA);
    sNvmElementRef found;
    ASSERT_TRUE(list.Find(7, found));
    EXPECT_EQ(found.length, 4u);
}

} // namespace
} // namespace halvex
