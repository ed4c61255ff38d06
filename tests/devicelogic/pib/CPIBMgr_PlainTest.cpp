// The Brivo and Oskel managers share their steps; every case runs on both.
#include "devicelogic/pib/CPIBMgr_Brivo.h"
#include "devicelogic/pib/CPIBMgr_Oskel.h"

#include <array>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "devicelogic/imagecore/ByteOrder.h"
#include "devicelogic/imagecore/ImageChecksum.h"
#include "fixtures/images/NvmImageBuilder.h"
#include "BuiltBlocks.h"

namespace halvex {
namespace {

using Address = std::array<uint8_t, 4>;
using Addresses = std::span<const Address>;

struct Family {
    const char* name;
    std::vector<uint8_t> (*make)();
    uint32_t list; // first address list: 4 group counts, then 20-byte entries
    std::function<PIBStatus(std::span<uint8_t>, std::span<uint8_t, 16>)> getNmk;
    std::function<PIBStatus(std::span<uint8_t>, Addresses)> update;
    std::function<PIBStatus(std::span<uint8_t>)> attachAndChecksum;
    std::array<uint8_t, 2> oldest;   // the newest version still refused
    std::array<uint8_t, 2> belowGate; // below the version-gated read's minimum
};

const Family kFamilies[] = {
    {"Brivo", &test::BuiltBrivoPib, 15682,
     [](auto p, auto k) { return CPIBMgr_Brivo::GetInstance().GetNMK(p, k); },
     [](auto p, auto a) { return CPIBMgr_Brivo::GetInstance().UpdateMulticastList(p, a); },
     [](auto p) { return CPIBMgr_Brivo::GetInstance().AttachAndChecksum(p); }, {5, 2}, {1, 8}},
    {"Oskel", &test::BuiltOskelPib, 15582,
     [](auto p, auto k) { return CPIBMgr_Oskel::GetInstance().GetNMK(p, k); },
     [](auto p, auto a) { return CPIBMgr_Oskel::GetInstance().UpdateMulticastList(p, a); },
     [](auto p) { return CPIBMgr_Oskel::GetInstance().AttachAndChecksum(p); }, {4, 4}, {1, 3}},
};

constexpr std::array<uint8_t, 16> kNmk{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// The checksum at 8 verifies: the sum over the block with that word zero.
bool ChecksumVerifies(std::vector<uint8_t> pib)
{
    const uint32_t stored = LoadLe32(pib.data() + 8);
    StoreLe32(pib.data() + 8, 0);
    return ComputeImageChecksum(pib.data(), LoadLe16(pib.data() + 4) / 4) == stored;
}

// The default first list: group counts 1, 1, 2, 3 and seven entries whose
// IPv4 addresses end in 0..6 (entry 0 also carries an address and mask).
std::vector<uint8_t> WithDefaultList(const Family& f)
{
    std::vector<uint8_t> pib = f.make();
    const uint8_t counts[] = {1, 1, 2, 3};
    std::copy(std::begin(counts), std::end(counts), pib.begin() + f.list);
    const uint8_t mac[] = {0x01, 0x00, 0x5E, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0};
    std::copy(std::begin(mac), std::end(mac), pib.begin() + f.list + 4);
    for (uint8_t i = 0; i < 7; ++i) {
        const uint32_t entry = f.list + 4 + 20 * i;
        pib[entry + 12] = 224;
        pib[entry + 15] = i;
        std::fill_n(pib.begin() + entry + 16, 4, uint8_t{0xFF});
    }
    test::FixPlainPibChecksum(pib);
    return pib;
}

TEST(CPIBMgr_PlainTest, GetNmkReadsTheKeyWhateverTheValidationSays)
{
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.name);
        std::vector<uint8_t> pib = f.make();
        std::copy(kNmk.begin(), kNmk.end(), pib.begin() + 100);
        pib[12] = 0x01; // fails validation: the key is still read
        std::array<uint8_t, 16> key{};
        ASSERT_EQ(f.getNmk(pib, key), PIBStatus::PIB_OK);
        EXPECT_EQ(key, kNmk);
        key = {};
        std::vector<uint8_t> chunk(pib.begin(), pib.begin() + 1024); // one read-module chunk
        ASSERT_EQ(f.getNmk(chunk, key), PIBStatus::PIB_OK);
        EXPECT_EQ(key, kNmk);

        key.fill(0xEE);
        std::vector<uint8_t> cut(pib.begin(), pib.begin() + 110);
        EXPECT_EQ(f.getNmk(cut, key), PIBStatus::PIB_WRONG_LENGTH);
        pib[0] = f.belowGate[0];
        pib[1] = f.belowGate[1];
        EXPECT_EQ(f.getNmk(pib, key), PIBStatus::PIB_WRONG_VERSION);
        EXPECT_EQ(f.getNmk({}, key), PIBStatus::PIB_NO_IMAGE);
        EXPECT_EQ(key[0], 0xEE) << "a refused read wrote the output";
    }
}

TEST(CPIBMgr_PlainTest, NewAddressGoesBehindGroupZeroAndNoEntryIsLost)
{
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.name);
        std::vector<uint8_t> pib = WithDefaultList(f);
        const std::vector<uint8_t> before = pib;
        const std::vector<Address> add{{239, 1, 2, 3}, {239, 1, 2, 3}};
        ASSERT_EQ(f.update(pib, add), PIBStatus::PIB_OK);
        EXPECT_EQ((std::vector<uint8_t>{pib.begin() + f.list, pib.begin() + f.list + 4}),
                  (std::vector<uint8_t>{2, 1, 2, 3}));
        const uint32_t fresh = f.list + 4 + 20;
        EXPECT_EQ((std::vector<uint8_t>{pib.begin() + fresh, pib.begin() + fresh + 20}),
                  (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 239, 1, 2, 3, 0xFF, 0xFF, 0xFF, 0xFF}));
        // The old entries 1..6 moved up by one, unchanged.
        EXPECT_TRUE(std::equal(before.begin() + f.list + 24, before.begin() + f.list + 144, pib.begin() + f.list + 44));
        EXPECT_EQ(pib[f.list + 4 + 20 * 8 + 12], 0) << "added twice";
        EXPECT_TRUE(ChecksumVerifies(pib));
    }
}

// New group counts of the first list, with the checksum made right again.
void setCounts(std::vector<uint8_t>& p, const Family& f, std::array<uint8_t, 4> c)
{
    std::copy(c.begin(), c.end(), p.begin() + f.list);
    test::FixPlainPibChecksum(p);
}

TEST(CPIBMgr_PlainTest, UpdateStatusesAndNothingWrittenOnRefusal)
{
    struct Case {
        const char* name;
        void (*change)(std::vector<uint8_t>&, const Family&);
        std::vector<Address> addresses;
        PIBStatus expected;
    };
    const Case kCases[] = {
        {"listed in group 3 already", [](std::vector<uint8_t>&, const Family&) {}, {{224, 0, 0, 6}},
         PIBStatus::PIB_NOTHING_ADDED},
        {"no addresses", [](std::vector<uint8_t>&, const Family&) {}, {}, PIBStatus::PIB_NOTHING_ADDED},
        {"ten entries in all", [](std::vector<uint8_t>& p, const Family& f) { setCounts(p, f, {4, 3, 2, 1}); },
         {{239, 0, 0, 1}}, PIBStatus::PIB_TABLE_FULL},
        {"room for one of two", [](std::vector<uint8_t>& p, const Family& f) { setCounts(p, f, {4, 3, 2, 0}); },
         {{239, 0, 0, 1}, {239, 0, 0, 2}}, PIBStatus::PIB_TABLE_FULL},
        {"group counts above 10", [](std::vector<uint8_t>& p, const Family& f) { setCounts(p, f, {0, 0, 0, 11}); },
         {{239, 0, 0, 1}}, PIBStatus::PIB_IMAGE_INVALID},
        {"group counts 255", [](std::vector<uint8_t>& p, const Family& f) { setCounts(p, f, {255, 255, 255, 255}); },
         {{239, 0, 0, 1}}, PIBStatus::PIB_IMAGE_INVALID},
        {"stored checksum wrong", [](std::vector<uint8_t>& p, const Family&) { p[200] ^= 1; }, {{239, 0, 0, 1}},
         PIBStatus::PIB_IMAGE_INVALID},
        {"stored length wrong",
         [](std::vector<uint8_t>& p, const Family&) { StoreLe16(p.data() + 4, 16000); test::FixPlainPibChecksum(p); },
         {{239, 0, 0, 1}}, PIBStatus::PIB_WRONG_LENGTH},
        {"buffer shorter than the block", [](std::vector<uint8_t>& p, const Family&) { p.resize(p.size() - 4); },
         {{239, 0, 0, 1}}, PIBStatus::PIB_WRONG_LENGTH},
        {"no data", [](std::vector<uint8_t>& p, const Family&) { p.clear(); p.shrink_to_fit(); }, {{239, 0, 0, 1}},
         PIBStatus::PIB_FIELD_ABSENT},
        {"version at the threshold",
         [](std::vector<uint8_t>& p, const Family& f) { p[0] = f.oldest[0]; p[1] = f.oldest[1]; },
         {{239, 0, 0, 1}}, PIBStatus::PIB_VERSION_TOO_OLD},
        // Major byte first: a lower major is older whatever its minor.
        {"lower major, higher minor",
         [](std::vector<uint8_t>& p, const Family& f) { p[0] = static_cast<uint8_t>(f.oldest[0] - 1); p[1] = 9; },
         {{239, 0, 0, 1}}, PIBStatus::PIB_VERSION_TOO_OLD},
    };
    for (const Family& f : kFamilies) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(testing::Message() << f.name << ": " << c.name);
            std::vector<uint8_t> pib = WithDefaultList(f);
            c.change(pib, f);
            const std::vector<uint8_t> before = pib;
            EXPECT_EQ(f.update(pib, c.addresses), c.expected);
            EXPECT_EQ(pib, before);
        }
    }
}

TEST(CPIBMgr_PlainTest, VersionThresholds)
{
    struct Case {
        const char* family;
        uint8_t v0, v1;
        PIBStatus expected;
    };
    const Case kCases[] = {
        {"Brivo", 5, 2, PIBStatus::PIB_VERSION_TOO_OLD}, {"Brivo", 4, 9, PIBStatus::PIB_VERSION_TOO_OLD},
        {"Brivo", 5, 3, PIBStatus::PIB_OK},              {"Brivo", 6, 0, PIBStatus::PIB_OK},
        {"Oskel", 4, 4, PIBStatus::PIB_VERSION_TOO_OLD}, {"Oskel", 3, 9, PIBStatus::PIB_VERSION_TOO_OLD},
        {"Oskel", 4, 5, PIBStatus::PIB_OK},              {"Oskel", 5, 0, PIBStatus::PIB_OK},
    };
    for (const Case& c : kCases) {
        const Family& f = std::string_view(c.family) == "Brivo" ? kFamilies[0] : kFamilies[1];
        SCOPED_TRACE(testing::Message() << c.family << " " << int(c.v0) << "." << int(c.v1));
        std::vector<uint8_t> pib = f.make();
        pib[0] = c.v0;
        pib[1] = c.v1;
        test::FixPlainPibChecksum(pib);
        const std::vector<Address> add{{239, 0, 0, 1}};
        EXPECT_EQ(f.update(pib, add), c.expected);
    }
}

TEST(CPIBMgr_PlainTest, AttachAndChecksum)
{
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.name);
        std::vector<uint8_t> pib = f.make();
        StoreLe32(pib.data() + 8, 0x12345678);
        EXPECT_EQ(f.attachAndChecksum(pib), PIBStatus::PIB_OK);
        EXPECT_TRUE(ChecksumVerifies(pib));

        pib[1] = static_cast<uint8_t>(pib[1] + 1); // another version: still re-signed, its status returned
        StoreLe32(pib.data() + 8, 0x12345678);
        EXPECT_EQ(f.attachAndChecksum(pib), PIBStatus::PIB_VERSION_MISMATCH);
        EXPECT_TRUE(ChecksumVerifies(pib));

        StoreLe16(pib.data() + 4, 0x9000); // a stored length past the buffer and above 0x8000
        StoreLe32(pib.data() + 8, 0x12345678);
        const std::vector<uint8_t> before = pib;
        EXPECT_EQ(f.attachAndChecksum(pib), PIBStatus::PIB_WRONG_LENGTH);
        EXPECT_EQ(pib, before);
    }
    std::vector<uint8_t> brivo = test::BuiltBrivoPib();
    EXPECT_EQ(CPIBMgr_Brivo::GetInstance().RecomputePIBChecksum(brivo), 1);
    brivo[1] = 8;
    EXPECT_EQ(CPIBMgr_Brivo::GetInstance().RecomputePIBChecksum(brivo), 0);
    EXPECT_EQ(CPIBMgr_Brivo::GetInstance().GetPIBSize(), 16440u);
    EXPECT_EQ(CPIBMgr_Oskel::GetInstance().GetPIBSize(), 16252u);
}

} // namespace
} // namespace halvex
