// The bytes of the history file, written from the archive's layout rather
// than from the writer, and the reader on short and damaged files.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Tools/ZEM/core/HistoryFile.h"
#include "Tools/OEMPreferenceEditor/Utf16Text.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// n UTF-16LE units of 'A'.
Bytes Units(size_t n)
{
    Bytes out;
    for (size_t i = 0; i < n; ++i) {
        out.push_back('A');
        out.push_back(0);
    }
    return out;
}

const Bytes kEmptyString = {0xFF, 0xFE, 0xFF, 0x00};

Bytes EmptyRecord()
{
    Bytes out;
    for (int i = 0; i < 9; ++i) {
        out.insert(out.end(), kEmptyString.begin(), kEmptyString.end());
    }
    out.insert(out.end(), 16, 0);
    return out;
}

CDevHistory Sample(char16_t tag)
{
    CDevHistory r;
    r.macAddress = u"00:B0:52:00:00:0";
    r.macAddress += tag;
    r.deviceName = u"Device ";
    r.deviceName += tag;
    r.password = u"ABCD-EFGH-IJKL-MNOP";
    r.networkName = u"UnknownNetworkname";
    r.lastSeen = u"13:05:09";
    r.vendor = u"Brasvold Selmaro";
    r.firmware = u"FW-1.2";
    r.txRate = u"150";
    r.rxRate = u"98";
    for (size_t i = 0; i < r.nmk.size(); ++i) {
        r.nmk[i] = static_cast<uint8_t>(tag + i);
    }
    return r;
}

TEST(HistoryFileTest, GoldenBytes)
{
    EXPECT_EQ(WriteHistoryFile({}), (Bytes{0, 0, 0, 0}));

    const CDevHistory empty;
    const Bytes one = WriteHistoryFile(std::vector{empty});
    EXPECT_EQ(one.size(), 4u + 52u);
    EXPECT_EQ(one, Cat({{1, 0, 0, 0}, EmptyRecord()}));

    const struct {
        size_t length;
        Bytes prefix;
    } kLengths[] = {
        {0, {0xFF, 0xFE, 0xFF, 0x00}},
        {1, {0xFF, 0xFE, 0xFF, 0x01}},
        {254, {0xFF, 0xFE, 0xFF, 0xFE}},
        {255, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00}},
        {0xFFFD, {0xFF, 0xFE, 0xFF, 0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
    };
    for (const auto& c : kLengths) {
        SCOPED_TRACE(c.length);
        Bytes out;
        AppendArchiveString(out, std::u16string(c.length, u'A'));
        EXPECT_EQ(out, Cat({c.prefix, Units(c.length)}));
        // And back, as the first field of a record.
        CDevHistory r;
        r.macAddress = std::u16string(c.length, u'A');
        const sHistoryFileRead read = ReadHistoryFile(WriteHistoryFile(std::vector{r}));
        ASSERT_EQ(read.status, eHistoryFileStatus::Ok);
        ASSERT_EQ(read.records.size(), 1u);
        EXPECT_EQ(read.records[0], r);
    }

    // A character beyond the BMP counts two units.
    Bytes smile;
    AppendArchiveString(smile, Utf8ToUtf16("\xF0\x9F\x98\x80"));
    EXPECT_EQ(smile, (Bytes{0xFF, 0xFE, 0xFF, 0x02, 0x3D, 0xD8, 0x00, 0xDE}));
}

TEST(HistoryFileTest, RoundTripKeepsEveryField)
{
    const std::vector<CDevHistory> records = {Sample(u'1'), Sample(u'2'), CDevHistory{}};
    const Bytes bytes = WriteHistoryFile(records);
    const sHistoryFileRead read = ReadHistoryFile(bytes);
    EXPECT_EQ(read.status, eHistoryFileStatus::Ok);
    EXPECT_EQ(read.records, records);
    EXPECT_EQ(read.faultOffset, bytes.size());
}

TEST(HistoryFileTest, ReadsUnmarkedEightBitStrings)
{
    // Nine 8-bit strings: one-byte length, 16-bit length (FF 05 00), and a
    // Windows-1252 euro sign; then the key.
    Bytes record = {3, 'a', 'b', 'c', 0xFF, 0x05, 0x00, 'h', 'e', 'l', 'l', 'o', 1, 0x80};
    for (int i = 0; i < 6; ++i) {
        record.push_back(0);
    }
    record.insert(record.end(), 16, 7);
    const sHistoryFileRead read = ReadHistoryFile(Cat({{1, 0, 0, 0}, record}));
    ASSERT_EQ(read.status, eHistoryFileStatus::Ok);
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_EQ(read.records[0].macAddress, u"abc");
    EXPECT_EQ(read.records[0].deviceName, u"hello");
    EXPECT_EQ(read.records[0].password, u"\u20AC");
    EXPECT_EQ(read.records[0].nmk[15], 7);
}

TEST(HistoryFileTest, DamagedFilesKeepTheRecordsBeforeTheFault)
{
    const Bytes two = WriteHistoryFile(std::vector{Sample(u'1'), Sample(u'2')});
    const Bytes huge = {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF};  // 4 G units claimed
    const Bytes u64 = {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 1};
    Bytes bigCount = two;
    bigCount[0] = 0xE8, bigCount[1] = 0x03;  // claims 1000
    const struct {
        const char* name;
        Bytes file;
        eHistoryFileStatus status;
        size_t kept;
    } kCases[] = {
        {"empty file", {}, eHistoryFileStatus::NoCount, 0},
        {"half a count", {1, 0}, eHistoryFileStatus::NoCount, 0},
        {"negative count", Cat({{0xFF, 0xFF, 0xFF, 0xFF}, EmptyRecord()}), eHistoryFileStatus::NegativeCount, 0},
        {"count past the end", bigCount, eHistoryFileStatus::Truncated, 2},
        {"length past the end", Cat({{2, 0, 0, 0}, EmptyRecord(), huge}), eHistoryFileStatus::Truncated, 1},
        {"64-bit length", Cat({{1, 0, 0, 0}, u64}), eHistoryFileStatus::Truncated, 0},
        {"trailing bytes ignored", Cat({two, {1, 2, 3}}), eHistoryFileStatus::Ok, 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const sHistoryFileRead read = ReadHistoryFile(c.file);
        EXPECT_EQ(read.status, c.status);
        EXPECT_EQ(read.records.size(), c.kept);
    }
}

TEST(HistoryFileTest, EveryTruncatedPrefix)
{
    const std::vector<CDevHistory> records = {Sample(u'1'), CDevHistory{}, Sample(u'3')};
    const Bytes whole = WriteHistoryFile(records);
    std::vector<size_t> ends;  // where each record ends
    for (size_t n = 1; n <= records.size(); ++n) {
        ends.push_back(WriteHistoryFile(std::vector(records.begin(), records.begin() + n)).size());
    }
    for (size_t length = 0; length < whole.size(); ++length) {
        // A copy of exactly the prefix, so the sanitizers see any read past it.
        const Bytes prefix(whole.begin(), whole.begin() + length);
        const sHistoryFileRead read = ReadHistoryFile(prefix);
        size_t expected = 0;
        while (expected < ends.size() && ends[expected] <= length) {
            ++expected;
        }
        ASSERT_EQ(read.records.size(), expected) << "prefix " << length;
        ASSERT_NE(read.status, eHistoryFileStatus::Ok) << "prefix " << length;
        for (size_t i = 0; i < expected; ++i) {
            ASSERT_EQ(read.records[i], records[i]);
        }
    }
}

} // namespace
