#include "devicelogic/imagecore/CCStreamAccessStrategy.h"

#include <array>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "devicelogic/imagecore/CCStreamAccessStrategy_MemoryBuffer.h"
#include "devicelogic/imagecore/ImageChecksum.h"

namespace halvex {
namespace {

// A stream that records the size of every read, over a buffer of its own.
class RecordingStream : public CCStreamAccessStrategy {
public:
    explicit RecordingStream(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    bool Read(uint64_t offset, std::span<uint8_t> dst) override
    {
        reads.push_back(dst.size());
        if (offset > m_bytes.size() || dst.size() > m_bytes.size() - offset) {
            return false;
        }
        std::memcpy(dst.data(), m_bytes.data() + offset, dst.size());
        return true;
    }
    bool Write(uint64_t, std::span<const uint8_t>) override { return false; }
    bool Erase(uint64_t, uint64_t) override { return false; }
    uint64_t Size() const override { return m_bytes.size(); }
    std::vector<size_t> reads;

private:
    std::vector<uint8_t> m_bytes;
};

std::vector<uint8_t> Pattern(size_t n)
{
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>(i * 13 + 5);
    }
    return b;
}

TEST(CCStreamAccessStrategyTest, ChecksumReadsInChunksAndMatchesTheFlatSum)
{
    const std::vector<uint8_t> bytes = Pattern(100);
    RecordingStream stream(bytes);
    const auto sum = stream.Checksum(0, 100);
    ASSERT_TRUE(sum);
    EXPECT_EQ(*sum, ComputeImageChecksum(bytes.data(), 25));
    EXPECT_EQ(stream.reads, (std::vector<size_t>{64, 36}));

    const auto first = stream.ChecksumRunning(0, 64, 0);
    const auto rest = stream.ChecksumRunning(64, 36, *first);
    EXPECT_EQ(~*rest, *sum);

    CCStreamAccessStrategy_MemoryBuffer memory{std::span<const uint8_t>(bytes)};
    EXPECT_EQ(memory.Checksum(0, 100), sum);
    // Ranges outside the stream are refused without a read.
    stream.reads.clear();
    EXPECT_FALSE(stream.Checksum(96, 8));
    EXPECT_FALSE(stream.Checksum(0xFFFFFFFFFFFFFFF0ull, 32));
    EXPECT_TRUE(stream.reads.empty());
    EXPECT_FALSE(memory.Checksum(4, 100));
}

TEST(CCStreamAccessStrategyTest, MemoryBufferStaysInsideItsImage)
{
    std::vector<uint8_t> bytes = Pattern(16);
    CCStreamAccessStrategy_MemoryBuffer stream{std::span<uint8_t>(bytes)};
    std::array<uint8_t, 4> four{};
    EXPECT_TRUE(stream.Read(12, four));
    EXPECT_FALSE(stream.Read(13, four));
    EXPECT_FALSE(stream.Write(0xFFFFFFFFFFFFFFFFull, four));
    ASSERT_TRUE(stream.Erase(4, 8));
    EXPECT_EQ(bytes[3], Pattern(16)[3]);
    EXPECT_TRUE(std::all_of(bytes.begin() + 4, bytes.begin() + 12, [](uint8_t b) { return b == 0; }));
    EXPECT_FALSE(stream.Erase(10, 8));

    const std::vector<uint8_t> constant = Pattern(16);
    CCStreamAccessStrategy_MemoryBuffer readOnly{std::span<const uint8_t>(constant)};
    EXPECT_FALSE(readOnly.Write(0, four));
    EXPECT_FALSE(readOnly.Erase(0, 1));
}

TEST(CCStreamAccessStrategyTest, CopyStreamInSteps)
{
    std::vector<uint8_t> from = Pattern(40);
    std::vector<uint8_t> to(40, 0);
    CCStreamAccessStrategy_MemoryBuffer src{std::span<uint8_t>(from)};
    CCStreamAccessStrategy_MemoryBuffer dst{std::span<uint8_t>(to)};
    std::array<uint8_t, 7> buffer{};
    ASSERT_TRUE(CopyStream(dst, 4, src, 0, 36, buffer));
    EXPECT_TRUE(std::equal(from.begin(), from.begin() + 36, to.begin() + 4));
    EXPECT_FALSE(CopyStream(dst, 8, src, 0, 36, buffer)) << "destination too short";
}

} // namespace
} // namespace halvex
