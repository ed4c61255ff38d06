#include "HistoryFile.h"

#include <algorithm>
#include <array>
#include <limits>


namespace {

// 0x80..0x9F of Windows-1252; 0 where the code page defines nothing.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The 8-bit strings older files may hold, read as Windows-1252 (the five
// codes it leaves undefined keep their own values).
std::u16string Cp1252ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto byte = static_cast<uint8_t>(ch);
        const char16_t mapped = byte >= 0x80 && byte <= 0x9F ? kCp1252High[byte - 0x80] : 0;
        out += mapped != 0 ? mapped : static_cast<char16_t>(byte);
    }
    return out;
}

constexpr size_t kKeyBytes = 16;
constexpr size_t kSmallestRecord = 9 * 4 + kKeyBytes;  // nine empty strings and the key

void PutU8(std::vector<uint8_t>& out, uint8_t v)
{
    out.push_back(v);
}
void PutU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    PutU16(out, static_cast<uint16_t>(v));
    PutU16(out, static_cast<uint16_t>(v >> 16));
}

// Bounded little-endian reads; a read past the end fails and leaves the cursor.
class CArchiveReader
{
public:
    explicit CArchiveReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

    size_t Offset() const { return m_pos; }
    size_t Remaining() const { return m_bytes.size() - m_pos; }

    std::optional<uint64_t> Read(size_t width)
    {
        if (Remaining() < width) {
            return std::nullopt;
        }
        uint64_t v = 0;
        for (size_t i = 0; i < width; ++i) {
            v |= static_cast<uint64_t>(m_bytes[m_pos + i]) << (8 * i);
        }
        m_pos += width;
        return v;
    }

    std::optional<std::span<const uint8_t>> Take(uint64_t n)
    {
        if (n > Remaining()) {
            return std::nullopt;
        }
        auto part = m_bytes.subspan(m_pos, static_cast<size_t>(n));
        m_pos += static_cast<size_t>(n);
        return part;
    }

    // The length prefix of an archive string, and whether UTF-16 follows:
    // FF escapes to a 16-bit length, FFFF to 32 bits, FFFFFFFF to 64; a
    // 16-bit FFFE first is the UTF-16 mark, after which the prefix starts again.
    std::optional<uint64_t> ReadLength(bool& wide)
    {
        wide = false;
        auto length = Read(1);
        if (!length || *length < 0xFF) {
            return length;
        }
        length = Read(2);
        if (length && *length == 0xFFFE) {
            wide = true;
            length = Read(1);
            if (!length || *length < 0xFF) {
                return length;
            }
            length = Read(2);
        }
        if (length && *length == 0xFFFF) {
            length = Read(4);
            if (length && *length == 0xFFFFFFFF) {
                length = Read(8);
            }
        }
        return length;
    }

    // One archive string, as wide or 8-bit characters.
    std::optional<std::u16string> ReadString()
    {
        bool wide = false;
        const auto length = ReadLength(wide);
        if (!length) {
            return std::nullopt;
        }
        // The length is checked against the bytes left before anything is
        // made of that size.
        const uint64_t units = *length;
        if (units > Remaining() / (wide ? 2 : 1)) {
            return std::nullopt;
        }
        const auto bytes = Take(wide ? units * 2 : units);
        if (!bytes) {
            return std::nullopt;
        }
        if (!wide) {
            return Cp1252ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        }
        std::u16string text(static_cast<size_t>(units), u'\0');
        for (size_t i = 0; i < text.size(); ++i) {
            text[i] = static_cast<char16_t>((*bytes)[2 * i] | ((*bytes)[2 * i + 1] << 8));
        }
        return text;
    }

private:
    std::span<const uint8_t> m_bytes;
    size_t m_pos = 0;
};

std::optional<CDevHistory> ReadRecord(CArchiveReader& in)
{
    CDevHistory record;
    for (auto field : kHistoryTextFields) {
        auto text = in.ReadString();
        if (!text) {
            return std::nullopt;
        }
        record.*field = std::move(*text);
    }
    const auto key = in.Take(kKeyBytes);
    if (!key) {
        return std::nullopt;
    }
    std::copy(key->begin(), key->end(), record.nmk.begin());
    return record;
}

} // namespace

void AppendArchiveString(std::vector<uint8_t>& out, std::u16string_view text)
{
    PutU8(out, 0xFF);
    PutU16(out, 0xFFFE);
    const uint64_t length = text.size();
    if (length < 0xFF) {
        PutU8(out, static_cast<uint8_t>(length));
    } else if (length < 0xFFFE) {
        PutU8(out, 0xFF);
        PutU16(out, static_cast<uint16_t>(length));
    } else {
        PutU8(out, 0xFF);
        PutU16(out, 0xFFFF);
        PutU32(out, static_cast<uint32_t>(std::min<uint64_t>(length, 0xFFFFFFFE)));
    }
    const size_t units = static_cast<size_t>(std::min<uint64_t>(length, 0xFFFFFFFE));
    for (size_t i = 0; i < units; ++i) {
        PutU16(out, static_cast<uint16_t>(text[i]));
    }
}

std::vector<uint8_t> WriteHistoryFile(std::span<const CDevHistory> records)
{
    std::vector<uint8_t> out;
    const auto count = static_cast<uint32_t>(std::min<size_t>(records.size(), std::numeric_limits<int32_t>::max()));
    PutU32(out, count);
    for (size_t r = 0; r < count; ++r) {
        for (auto field : kHistoryTextFields) {
            AppendArchiveString(out, records[r].*field);
        }
        out.insert(out.end(), records[r].nmk.begin(), records[r].nmk.end());
    }
    return out;
}

sHistoryFileRead ReadHistoryFile(std::span<const uint8_t> bytes)
{
    sHistoryFileRead result;
    CArchiveReader in(bytes);
    const auto count = in.Read(4);
    if (!count) {
        result.status = eHistoryFileStatus::NoCount;
        return result;
    }
    result.count = static_cast<int32_t>(static_cast<uint32_t>(*count));
    if (result.count < 0) {
        result.status = eHistoryFileStatus::NegativeCount;
        result.faultOffset = 0;
        return result;
    }
    // Room for what the bytes can hold at most, never for what the count claims.
    result.records.reserve(std::min<size_t>(static_cast<size_t>(result.count), in.Remaining() / kSmallestRecord));
    for (int32_t i = 0; i < result.count; ++i) {
        const size_t start = in.Offset();
        auto record = ReadRecord(in);
        if (!record) {
            result.status = eHistoryFileStatus::Truncated;
            result.faultOffset = start;
            return result;
        }
        result.records.push_back(std::move(*record));
    }
    result.faultOffset = in.Offset();
    return result;
}

std::string_view HistoryFileStatusText(eHistoryFileStatus status)
{
    switch (status) {
    case eHistoryFileStatus::Ok:
        return "ok";
    case eHistoryFileStatus::NoCount:
        return "no record count";
    case eHistoryFileStatus::NegativeCount:
        return "negative record count";
    case eHistoryFileStatus::Truncated:
        return "a record runs past the end";
    }
    return "unknown";
}
