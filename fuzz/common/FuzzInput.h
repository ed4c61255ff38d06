#pragma once
// What every fuzz target shares: the input read as a stream of choices (an
// exhausted input reads as zeros, so every prefix is a complete input), and
// the oracle check that stops the run with the input kept.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The entry libFuzzer calls, and the replay main for the corpora.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzz {

// A broken oracle: the message, then abort, which libFuzzer reports as a
// crash and keeps the input of, and which fails the corpus replay.
[[noreturn]] inline void Fail(std::string_view what, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: oracle broken: %.*s\n", file, line, static_cast<int>(what.size()), what.data());
    std::abort();
}

#define FUZZ_CHECK(condition, what)                                                                                   \
    do {                                                                                                              \
        if (!(condition)) {                                                                                           \
            ::fuzz::Fail(what, __FILE__, __LINE__);                                                                   \
        }                                                                                                             \
    } while (false)

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : m_bytes(data, size) {}

    [[nodiscard]] bool Empty() const { return m_at >= m_bytes.size(); }
    [[nodiscard]] size_t Remaining() const { return m_bytes.size() - m_at; }

    // Each read is its own statement: the operands of one expression, or
    // the arguments of one call, are read in no fixed order, and an input
    // must mean the same to every compiler (clang fuzzes, g++ replays).
    uint8_t U8() { return Empty() ? 0 : m_bytes[m_at++]; }
    uint16_t U16()
    {
        const uint16_t low = U8();
        return static_cast<uint16_t>(low | (U8() << 8));
    }
    uint32_t U32()
    {
        const uint32_t low = U16();
        return low | (static_cast<uint32_t>(U16()) << 16);
    }
    bool Bool() { return (U8() & 1) != 0; }

    // A value in [0, count); 0 for an empty range.
    uint32_t Below(uint32_t count)
    {
        if (count <= 1) {
            return 0;
        }
        const uint32_t raw = count <= 0x100 ? U8() : count <= 0x10000 ? U16() : U32();
        return raw % count;
    }

    // Up to n bytes, fewer when the input ends.
    std::span<const uint8_t> Bytes(size_t n)
    {
        const size_t take = std::min(n, Remaining());
        const auto out = m_bytes.subspan(m_at, take);
        m_at += take;
        return out;
    }
    // A u16 length (bounded by `max`), then that many bytes.
    std::span<const uint8_t> Sized(size_t max) { return Bytes(std::min<size_t>(U16(), max)); }
    std::vector<uint8_t> SizedCopy(size_t max)
    {
        const auto bytes = Sized(max);
        return {bytes.begin(), bytes.end()};
    }
    std::span<const uint8_t> Rest() { return Bytes(Remaining()); }

private:
    std::span<const uint8_t> m_bytes;
    size_t m_at = 0;
};

// Bytes of the input as text, whatever they hold.
inline std::string TextOf(std::span<const uint8_t> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

template <size_t N>
std::array<uint8_t, N> ArrayFrom(FuzzInput& in)
{
    std::array<uint8_t, N> out{};
    const auto bytes = in.Bytes(N);
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

// A C text from the input: any bytes up to a zero, of at most `max` bytes.
inline std::string TextFrom(FuzzInput& in, size_t max)
{
    const auto bytes = in.Sized(max);
    return {bytes.begin(), std::find(bytes.begin(), bytes.end(), uint8_t{0})};
}

// Snapshot for the oracle that a refused call leaves the buffer as it was.
inline bool Same(std::span<const uint8_t> a, std::span<const uint8_t> b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// True when a and b differ only inside [offset, offset + length).
inline bool SameOutside(std::span<const uint8_t> a, std::span<const uint8_t> b, size_t offset, size_t length)
{
    if (a.size() != b.size()) {
        return false;
    }
    const size_t end = std::min(a.size(), offset + length);
    return std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(std::min(offset, a.size())), b.begin()) &&
           std::equal(a.begin() + static_cast<std::ptrdiff_t>(end), a.end(), b.begin() + static_cast<std::ptrdiff_t>(end));
}

} // namespace fuzz
