// The key, transfer and station operations against a scripted device server:
// name checks, routing by chip, and station lists from misbehaving devices.
#include "devicelogic/comm/engine/CDeviceMMEManager.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "devicelogic/comm/FakeServerLink.h"
#include "devicelogic/comm/FrameBytes.h"
#include "devicelogic/imagecore/ByteOrder.h"
#include "fixtures/images/NvmImageBuilder.h"

using namespace std::chrono_literals;
using commtest::FakeServerLink;

namespace {

using commtest::M;

const ipc::MacBytes kNic{0x00, 0x11, 0x11, 0x11, 0x11, 0x00};
const ipc::MacBytes kIssued{0x02, 0x22, 0x22, 0x22, 0x22, 0x00};
const ipc::MacBytes kDevice{0x00, 0xB0, 0x52, 0x00, 0x00, 0x42};

class CDeviceMMEManagerOperationsTest : public ::testing::Test {
protected:
    void SetUp() override { Start(CommProfile::Main); }

    void Start(CommProfile profile, std::chrono::milliseconds longWindow = 300ms)
    {
        if (engine) engine->Shutdown();
        link.nics = {commtest::Nic(kNic, kIssued, "veth0")};
        CommTimings t;
        t.profile = profile;
        t.transactionBound = std::max<std::chrono::milliseconds>(3000ms, longWindow); // a long window is waited whole
        t.replyWait = 300ms;
        t.timerTick = 10ms;
        t.shortWindow = 300ms;
        t.longWindow = longWindow;
        engine = std::make_unique<CDeviceMMEManager>(link, commtest::FreeInitLock, t);
        ASSERT_EQ(engine->InitializeDeviceServer(), MME_OK);
    }

    sDeviceSelection Select(int32_t chip) const
    {
        sDeviceSelection s;
        s.nicMac = M(kNic);
        s.deviceMac = M(kDevice);
        s.deviceId = chip;
        return s;
    }

    // A version-1 station-list confirm holding `count` stations from `first`.
    std::vector<uint8_t> StationPage(const ipc::MacBytes& to, uint8_t count, uint8_t first)
    {
        auto f = commtest::Confirm(60 + 24 * count, 0xA075, 1, "00 00 00 00 00 00", "00 b0 52 00 00 42");
        std::copy(to.begin(), to.end(), f.begin());
        f[27] = count;
        for (uint8_t i = 0; i < count; ++i) {
            f[60 + 24 * i] = 0x02;
            f[60 + 24 * i + 5] = static_cast<uint8_t>(first + i);
        }
        return f;
    }

    FakeServerLink link;
    std::unique_ptr<CDeviceMMEManager> engine;
};

} // namespace

namespace {

using halvex::LoadLeN;
using halvex::StoreLeN;

bool IsModuleOperation(std::span<const uint8_t> request) { return LoadLeN(&request[15], 2) == 0xA0B0; }

// What a read request asks: read module (length u16 22, offset u32 24) or
// module-operation read (length u16 37, offset u32 39).
std::pair<uint32_t, uint32_t> Asked(std::span<const uint8_t> request)
{
    return IsModuleOperation(request) ? std::make_pair(LoadLeN(&request[39], 4), LoadLeN(&request[37], 2))
                                      : std::make_pair(LoadLeN(&request[24], 4), LoadLeN(&request[22], 2));
}

// A device's confirm to a read, written from the layouts, sending `length`
// bytes of `block` from `offset` and saying so. Read module: status 20 (0x20
// past the end), module 24, length 26, offset 28, data 36. Module operation:
// status u16 20, operation 29 (0, a read), module 37, length 41, offset 43,
// data 47.
std::vector<uint8_t> ReadConfirm(bool module, std::span<const uint8_t> block, uint32_t offset, uint32_t length)
{
    const uint32_t sent =
        offset < block.size() ? std::min<uint32_t>(length, static_cast<uint32_t>(block.size() - offset)) : 0;
    const size_t data = module ? 47 : 36;
    auto f = commtest::Confirm(std::max<size_t>(60, data + sent), module ? 0xA0B1 : 0xA025, 0, "02 22 22 22 22 00",
                               "00 b0 52 00 00 42");
    if (module) {
        StoreLeN(&f[37], 2, 0x7002);
        StoreLeN(&f[41], 2, sent);
        StoreLeN(&f[43], 4, offset);
    } else {
        f[20] = offset >= block.size() ? 0x20 : 0;
        f[24] = 2;
        StoreLeN(&f[26], 2, sent);
        StoreLeN(&f[28], 4, offset);
    }
    std::copy_n(block.begin() + std::min<size_t>(offset, block.size()), sent,
                f.begin() + static_cast<std::ptrdiff_t>(data));
    return f;
}

// A device holding `block` that answers each read as asked.
FakeServerLink::DeviceFn Holding(FakeServerLink& link, std::span<const uint8_t> block)
{
    return [&link, block](const ipc::MacBytes&, std::span<const uint8_t> f) {
        const auto [offset, asked] = Asked(f);
        link.DeliverFrame(kNic, ReadConfirm(IsModuleOperation(f), block, offset, asked));
    };
}

std::vector<uint8_t> Pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return out;
}

} // namespace

TEST_F(CDeviceMMEManagerOperationsTest, NetworkNameRules)
{
    const struct { std::string text; int result; } kCases[] = {
        {"abc", 1},
        {"abcd", 0},
        {std::string(24, 'x'), 0},
        {std::string(30, 'x'), 0}, // used as its first 24 characters
        {"ab\tcd", 1},
        {"abc\x80", 1},
        {"abc\x7F", 0},
        {"", 1},
        {std::string("ab\0cdef", 7), 1}, // the text ends at its NUL
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(engine->ValidatePassword(c.text), c.result);
    }
    EXPECT_EQ(engine->SetLocalNMK(Select(0x2C97FC), "abc"), MME_BAD_PASSWORD);
    EXPECT_EQ(link.FramesSent(), 0u);

    sNetworkKey key{};
    ASSERT_TRUE(engine->GetNMKFromString("HomePlugAV", key));
    const auto keyView = NetworkKeyView(key.bytes);
    EXPECT_TRUE(engine->IsNMKFromString(keyView, "HomePlugAV"));
    EXPECT_TRUE(engine->IsNMKDefault(0x2E350F, keyView));
    EXPECT_FALSE(engine->IsNMKFromString(keyView, "HomePlugAW"));
    EXPECT_TRUE(engine->IsNMKFromString(keyView, std::string("HomePlugAV") + std::string(20, '\0')));
    // The 30-character name and its first 24 characters give one key.
    sNetworkKey cut{};
    ASSERT_TRUE(engine->GetNMKFromString(std::string(24, 'n') + "suffix", cut));
    EXPECT_TRUE(engine->IsNMKFromString(NetworkKeyView(cut.bytes), std::string(24, 'n')));
    EXPECT_FALSE(engine->GetNMKFromString("ab", cut));
    EXPECT_EQ(engine->GetDefaultNetworkName(0x5E00), "HomePlugAV");
}

TEST_F(CDeviceMMEManagerOperationsTest, KeyTextsShowOnlyOnceTheInterfaceHasAnIssuedMac)
{
    std::vector<std::string> shown;
    engine->SetStatusCallback([&](int, const std::string& text) { shown.push_back(text); });
    sNetworkKey key{};
    ASSERT_TRUE(engine->GetNMKFromString("HomePlugAV", key));
    const auto keyView = NetworkKeyView(key.bytes);
    const struct {
        const char* text;
        std::function<int(const sDeviceSelection&)> run;
    } kCases[] = {
        {"Setting network name...", [&](const sDeviceSelection& s) { return engine->SetNMK(s, keyView); }},
        {"Setting device password...",
         [&](const sDeviceSelection& s) { return engine->SetRemoteNMK(s, M(kDevice), keyView, "password"); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        shown.clear();
        sDeviceSelection unknown = Select(0x2E350F);
        unknown.nicMac = M({9, 9, 9, 9, 9, 9});
        EXPECT_EQ(c.run(unknown), MME_UNKNOWN_NIC);
        EXPECT_TRUE(shown.empty());
        EXPECT_EQ(c.run(Select(0x2E350F)), MME_TIMEOUT);
        EXPECT_EQ(shown, std::vector<std::string>{c.text});
    }
}

TEST_F(CDeviceMMEManagerOperationsTest, UnknownChipsAndMixedRoutesAreRefusedBeforeAnyFrame)
{
    const std::vector<uint8_t> image(4096, 0);
    sMMEParams params;
    params.firmwareImage = image.data();
    params.firmwareLength = 4096;
    params.pibImage = image.data();
    params.pibLength = 4096;
    sPIBBuffer pib{.chipId = -1, .capacity = 4096, .length = 4096, .data = image};
    for (int32_t chip : {CHIP_DEFAULT, 0x123456, 0x2A6301}) {
        SCOPED_TRACE(chip);
        EXPECT_EQ(engine->UpgradeDevice(Select(chip), params), MME_NOT_SUPPORTED);
        EXPECT_EQ(engine->WritePIB(Select(chip), pib, 0, 0), MME_NOT_SUPPORTED);
        EXPECT_EQ(engine->ReadPIB(Select(chip), pib), MME_NOT_SUPPORTED);
    }
    // A variant called for a chip of the other protocol does not mix them.
    EXPECT_EQ(engine->UpgradeWithWriteModule(Select(0x2E350F), params), MME_NOT_SUPPORTED);
    EXPECT_EQ(engine->UpgradeWithModuleOperation(Select(0x5E00), params), MME_NOT_SUPPORTED);
    EXPECT_EQ(engine->ReadPIBWithReadModule(Select(0x2C97FC), pib), MME_NOT_SUPPORTED);
    EXPECT_EQ(link.FramesSent(), 0u);

    // Every chip of the table goes the way its family object speaks.
    for (const ChipTraits& row : AllChipTraits()) {
        if (row.id == CHIP_DEFAULT) continue;
        SCOPED_TRACE(row.id);
        EXPECT_EQ(engine->GetDevice(row.id).GetTransferPath(), row.transfer);
    }
}

TEST_F(CDeviceMMEManagerOperationsTest, StationPagingIsBounded)
{
    // A device that answers every page with the first one again.
    int pages = 0;
    link.device = [&](const ipc::MacBytes& selector, std::span<const uint8_t> f) {
        if (f[15] == 0x74 && f[16] == 0xA0) {
            ++pages;
            link.DeliverFrame(kNic, StationPage(selector, 60, 1));
        }
    };
    sNetworkInfo info;
    EXPECT_EQ(engine->GetRemoteDeviceList(Select(0x5E00), info), MME_FAIL);
    EXPECT_EQ(pages, 2);

    // A confirm of another type ends the list at once.
    pages = 0;
    link.device = [&](const ipc::MacBytes& selector, std::span<const uint8_t> f) {
        if (f[15] == 0x74 && f[16] == 0xA0) {
            ++pages;
            auto page = StationPage(selector, 60, static_cast<uint8_t>(pages * 60));
            if (pages == 2) page[15] = 0x79;
            link.DeliverFrame(kNic, page);
        }
    };
    EXPECT_EQ(engine->GetRemoteDeviceList(Select(0x5E00), info), MME_TIMEOUT);
    EXPECT_EQ(pages, 2);
}

TEST_F(CDeviceMMEManagerOperationsTest, PropertyRequestIsSizedByItsPayload)
{
    std::vector<std::vector<uint8_t>> frames;
    link.device = [&](const ipc::MacBytes&, std::span<const uint8_t> f) { frames.emplace_back(f.begin(), f.end()); };
    sDeviceProperty p;
    p.kind = kPropertyKindPriority;
    p.payloadLength = 10;
    EXPECT_EQ(engine->SetDeviceProperty(Select(0x2E350F), p), MME_TIMEOUT);
    p.payloadLength = kPropertyPayloadMax + 1;
    EXPECT_EQ(engine->SetDeviceProperty(Select(0x2E350F), p), MME_BAD_ARGUMENT);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].size(), 51u); // 41 fixed bytes and the payload
}

// Reset, factory defaults and property writes read their confirm's status:
// a refusal is a failure with the device's status, silence a time-out. After
// silence the next request waits for a fence's answer (the device answers
// it); otherwise it goes alone.
TEST_F(CDeviceMMEManagerOperationsTest, StatusConfirmsDecideResetDefaultsAndProperty)
{
    const struct {
        const char* name;
        uint16_t request;
        std::function<int(const sDeviceSelection&)> run;
    } kOperations[] = {
        {"reset", 0xA01C, [&](const sDeviceSelection& s) { return engine->ResetDevice(s); }},
        {"factory defaults", 0xA07C, [&](const sDeviceSelection& s) { return engine->FactoryDefaults(s); }},
        {"property", 0xA100,
         [&](const sDeviceSelection& s) {
             sDeviceProperty p;
             p.kind = kPropertyKindPriority;
             p.payloadLength = 10;
             return engine->SetDeviceProperty(s, p);
         }},
    };
    const struct {
        const char* name;
        std::optional<uint8_t> status; // nullopt: no confirm
        size_t length;
        int result;
    } kAnswers[] = {
        {"taken", 0x00, 60, MME_OK},
        {"refused", 0x01, 60, 1},
        {"refused with a code", 0x21, 60, 0x21},
        {"silent", std::nullopt, 60, MME_TIMEOUT},
        {"no status byte", 0x00, 20, MME_WRONG_CONFIRM},
    };
    bool silence = false;
    for (const auto& op : kOperations) {
        for (const auto& answer : kAnswers) {
            SCOPED_TRACE(std::string(op.name) + ", " + answer.name);
            std::vector<uint16_t> asked;
            link.device = [&](const ipc::MacBytes& selector, std::span<const uint8_t> f) {
                asked.push_back(static_cast<uint16_t>(f[15] | f[16] << 8));
                if (IsModuleOperation(f)) {
                    const auto [offset, length] = Asked(f);
                    link.DeliverFrame(kNic, ReadConfirm(true, Pattern(8836, 1), offset, length));
                    return;
                }
                if (!answer.status || f.size() < 17 || (f[15] | f[16] << 8) != op.request) {
                    return;
                }
                auto c = commtest::Confirm(answer.length, static_cast<uint16_t>(op.request + 1), 0,
                                           "00 00 00 00 00 00", "00 b0 52 00 00 42");
                std::copy(selector.begin(), selector.end(), c.begin());
                if (c.size() > 20) c[20] = *answer.status;
                link.DeliverFrame(kNic, c);
            };
            EXPECT_EQ(op.run(Select(0x2E350F)), answer.result);
            EXPECT_EQ(asked, (silence ? std::vector<uint16_t>{0xA0B0, op.request} : std::vector<uint16_t>{op.request}));
            silence = !answer.status;
        }
    }
}

TEST_F(CDeviceMMEManagerOperationsTest, FailedReadLeavesAnEmptyZeroedBlock)
{
    sPIBBuffer pib{.chipId = -1, .capacity = 3, .length = 3, .data = {1, 2, 3}};
    EXPECT_EQ(engine->ReadPIB(Select(0x5E00), pib), MME_TIMEOUT);
    EXPECT_EQ(pib.chipId, 0x5E00);
    EXPECT_EQ(pib.length, 0);
    ASSERT_EQ(pib.capacity, 2 * 16440);
    ASSERT_EQ(pib.data.size(), 2u * 16440);
    EXPECT_TRUE(std::all_of(pib.data.begin(), pib.data.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(CDeviceMMEManagerOperationsTest, ReadThatEndsBeforeAnyDataIsAFailure)
{
    const struct { const char* name; int32_t chip; uint16_t confirm; } kCases[] = {
        {"read module: end status on the first chunk", 0x5E00, 0xA025},
        {"module operation: no data in the first confirm", 0x2E350F, 0xA0B1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        link.device = [&](const ipc::MacBytes& selector, std::span<const uint8_t>) {
            auto cnf = commtest::Confirm(60, c.confirm, 0, "00 00 00 00 00 00", "00 b0 52 00 00 42");
            std::copy(selector.begin(), selector.end(), cnf.begin());
            // Each echoes the read at 0 of the PIB: a 0xA025 with status "end"
            // (module 24), a 0xA0B1 with status and length 0 (module 37).
            if (c.confirm == 0xA025) {
                cnf[20] = 0x20;
                cnf[24] = 2;
            } else {
                cnf[37] = 0x02;
                cnf[38] = 0x70;
            }
            link.DeliverFrame(kNic, cnf);
        };
        sPIBBuffer pib;
        EXPECT_EQ(engine->ReadPIB(Select(c.chip), pib), MME_READ_FAILED);
        EXPECT_EQ(pib.length, 0);
    }
}

TEST_F(CDeviceMMEManagerOperationsTest, ConsoleRunnerProfile)
{
    Start(CommProfile::TestRunner);
    // Its check answers 1 for an acceptable name; a refused one is still 12.
    EXPECT_EQ(engine->ValidatePassword("abcd"), 1);
    EXPECT_EQ(engine->ValidatePassword("ab"), 0);
    EXPECT_EQ(engine->SetLocalNMK(Select(0x2E350F), "ab"), MME_BAD_PASSWORD);
    sNetworkKey key{};
    EXPECT_TRUE(engine->GetNMKFromString("HomePlugAV", key));
    EXPECT_EQ(engine->SetRemoteNMK(Select(0x2E350F), M(kDevice), NetworkKeyView(key.bytes), "password"),
              MME_NOT_SUPPORTED);
    EXPECT_EQ(link.FramesSent(), 0u);

    // Its remote list is one network-information exchange.
    std::vector<uint16_t> asked;
    link.device = [&](const ipc::MacBytes& selector, std::span<const uint8_t> f) {
        asked.push_back(static_cast<uint16_t>(f[15] | f[16] << 8));
        auto cnf = commtest::Confirm(60 + 24 * 3, 0xA039, 1, "00 00 00 00 00 00", "00 b0 52 00 00 42");
        std::copy(selector.begin(), selector.end(), cnf.begin());
        cnf[27] = 1; // one network
        cnf[54] = 3;
        for (int i = 0; i < 3; ++i) cnf[60 + 24 * i + 5] = static_cast<uint8_t>(i + 1);
        link.DeliverFrame(kNic, cnf);
    };
    sNetworkInfo info;
    ASSERT_EQ(engine->GetRemoteDeviceList(Select(0x2E350F), info), MME_OK);
    EXPECT_EQ(asked, std::vector<uint16_t>{0xA038});
    ASSERT_EQ(info.stations.size(), 3u);
    EXPECT_EQ(info.stations[2].localMac, M(kDevice));
}


// A confirm counts only for the request it answers: the confirm of the chunk
// before, one that sends more than was asked, or one already waiting in the
// link before the request went out, is dropped, and the wait goes on to the
// same deadline for the confirm that answers.
TEST_F(CDeviceMMEManagerOperationsTest, OnlyTheConfirmThatAnswersTheRequestIsTaken)
{
    const auto plain = Pattern(16440, 3);
    auto nvm = halvex::test::MakeNvmImage(Pattern(8836, 5));
    const struct { const char* name; int32_t chip; std::span<const uint8_t> block; } kDevices[] = {
        {"read module", 0x5E00, plain},
        {"module operation", 0x2C97FC, nvm},
    };
    for (const auto& d : kDevices) {
        SCOPED_TRACE(d.name);
        const bool module = d.chip != 0x5E00;
        const uint32_t chunk = module ? 1200 : 1024;
        size_t reads = 0;
        link.device = [&](const ipc::MacBytes&, std::span<const uint8_t> f) {
            ++reads;
            const auto [offset, asked] = Asked(f);
            link.DeliverFrame(kNic, ReadConfirm(module, d.block, offset >= chunk ? offset - chunk : offset + chunk, chunk));
            link.DeliverFrame(kNic, ReadConfirm(module, Pattern(offset + asked + 1, 9), offset, asked + 1));
            link.DeliverFrame(kNic, ReadConfirm(module, d.block, offset, asked));
        };
        // A stale confirm of the first chunk, with other bytes, waits in the link.
        link.waiting.push_back(
            *ipc::BuildFrameMessage(kNic, kIssued, ReadConfirm(module, Pattern(d.block.size(), 1), 0, chunk)));
        sPIBBuffer pib;
        ASSERT_EQ(engine->ReadPIB(Select(d.chip), pib), MME_OK);
        ASSERT_EQ(pib.length, static_cast<int32_t>(d.block.size()));
        EXPECT_TRUE(std::equal(d.block.begin(), d.block.end(), pib.data.begin()));
        // Read module asks up to the family's length, module operation until a read brings nothing.
        EXPECT_EQ(reads, (d.block.size() + chunk - 1) / chunk + (module ? 1 : 0));
    }

    // A device that only ever sends confirms of other chunks: nothing is
    // taken, and its one request is not sent again.
    link.sent.clear();
    link.device = [&](const ipc::MacBytes&, std::span<const uint8_t> f) {
        link.DeliverFrame(kNic, ReadConfirm(false, plain, Asked(f).first + 1024, 1024));
    };
    sPIBBuffer pib;
    EXPECT_EQ(engine->ReadPIB(Select(0x5E00), pib), MME_TIMEOUT);
    EXPECT_EQ(link.FramesSent(), 1u);
}

// A read ends exactly at the block's end: a device whose block is shorter
// or longer than the family's gives no block; and a write refuses a block of
// another length before any frame goes out, leaving it as it was.
TEST_F(CDeviceMMEManagerOperationsTest, OnlyAWholeBlockIsReadOrWritten)
{
    auto nvm = halvex::test::MakeNvmImage(8836);
    auto longer = nvm;
    longer.insert(longer.end(), 1200, 0x77);
    const struct { const char* name; int32_t chip; std::vector<uint8_t> block; int result; } kReads[] = {
        {"plain, the family's length", 0x5E00, Pattern(16440, 1), MME_OK},
        {"plain, shorter", 0x5E00, Pattern(16000, 1), MME_READ_FAILED},
        {"plain, oldest family", 3, Pattern(16252, 1), MME_OK},
        {"image, ending with its chain", 0x2C97FC, nvm, MME_OK},
        {"image, a chunk behind its chain", 0x2C97FC, longer, MME_READ_FAILED},
        {"image of another block length", 0x2C97FC, halvex::test::MakeNvmImage(8832), MME_READ_FAILED},
    };
    for (const auto& c : kReads) {
        SCOPED_TRACE(c.name);
        link.device = Holding(link, c.block);
        sPIBBuffer pib;
        EXPECT_EQ(engine->ReadPIB(Select(c.chip), pib), c.result);
        EXPECT_EQ(pib.length, c.result == MME_OK ? static_cast<int32_t>(c.block.size()) : 0);
    }

    link.device = nullptr;
    link.sent.clear();
    const struct { const char* name; int32_t chip; std::vector<uint8_t> block; } kWrites[] = {
        {"plain, a byte short", 0x5E00, Pattern(16439, 2)},
        {"plain, a chunk more", 3, Pattern(16252 + 132, 2)},
        {"image, a chunk behind its chain", 0x2C97FC, longer},
    };
    for (const auto& c : kWrites) {
        SCOPED_TRACE(c.name);
        sPIBBuffer pib{.chipId = c.chip, .capacity = static_cast<int32_t>(c.block.size()),
                       .length = static_cast<int32_t>(c.block.size()), .data = c.block};
        EXPECT_EQ(engine->WritePIB(Select(c.chip), pib, 0, 0), MME_BAD_ARGUMENT);
        EXPECT_EQ(pib.data, c.block);
    }
    EXPECT_EQ(link.FramesSent(), 0u);
}

namespace {

// A status confirm (status at 20) from the device to `to`.
std::vector<uint8_t> StatusConfirm(const ipc::MacBytes& to, uint16_t type, uint8_t status)
{
    auto c = commtest::Confirm(60, type, 0, "00 00 00 00 00 00", "00 b0 52 00 00 42");
    std::copy(to.begin(), to.end(), c.begin());
    c[20] = status;
    return c;
}

uint16_t TypeOf(std::span<const uint8_t> request) { return static_cast<uint16_t>(LoadLeN(&request[15], 2)); }

// A device that answers in the order asked, and holds the answer of the
// request `held` says: it leaves just before the answer to the next request
// (whatever that is), as a busy adapter's does. Reads of the PIB are
// answered from `block` (fences too), anything else by `answer`.
struct InOrderDevice {
    FakeServerLink& link;
    std::function<bool(std::span<const uint8_t> request)> held;
    std::function<std::vector<uint8_t>(const ipc::MacBytes& selector, std::span<const uint8_t> request)> answer;
    std::vector<uint8_t> block = Pattern(8836, 1);
    std::vector<std::vector<uint8_t>> owed{};
    std::vector<uint16_t> asked{};

    void Install()
    {
        link.device = [this](const ipc::MacBytes& selector, std::span<const uint8_t> f) {
            asked.push_back(TypeOf(f));
            std::vector<uint8_t> reply;
            if (IsModuleOperation(f) || TypeOf(f) == 0xA024) {
                const auto [offset, length] = Asked(f);
                reply = ReadConfirm(IsModuleOperation(f), block, offset, length);
            } else if (answer) {
                reply = answer(selector, f);
            }
            for (const auto& o : owed) link.DeliverFrame(kNic, o);
            owed.clear();
            if (reply.empty()) {
                return;
            }
            if (held && held(f)) {
                owed.push_back(reply);
            } else {
                link.DeliverFrame(kNic, reply);
            }
        };
    }
};

} // namespace

// A confirm that comes after its window, once a later request is out, is
// taken for that request by nothing but the fence: keys, resets, factory
// defaults and properties, whose confirms echo nothing. The request after
// one whose confirm was missed (its window closed, or the link was lost
// while it waited and the program connected again) goes behind a fence,
// whose answer comes after the late confirm; the refusal of the later
// request is reported as such, and once settled the device's requests go
// alone again.
TEST_F(CDeviceMMEManagerOperationsTest, ALateConfirmNeverAnswersALaterRequest)
{
    sNetworkKey key{};
    ASSERT_TRUE(engine->GetNMKFromString("Network one", key));
    const auto closed = *ipc::BuildMessage(IPC_SERVER_CLOSED);
    const struct {
        const char* name;
        bool linkLost; // while the first request waits; else its window closes
        int result;
    } kMissed[] = {
        {"window closed", false, MME_TIMEOUT},
        {"link lost", true, IPC_NOT_CONNECTED},
    };
    const struct {
        const char* name;
        uint16_t request;
        std::function<int(const sDeviceSelection&)> run;
    } kCases[] = {
        {"local key", 0xA050, [&](const sDeviceSelection& s) { return engine->SetNMK(s, NetworkKeyView(key.bytes)); }},
        {"remote key", 0xA050,
         [&](const sDeviceSelection& s) {
             return engine->SetRemoteNMK(s, M({0x02, 1, 2, 3, 4, 5}), NetworkKeyView(key.bytes), "password");
         }},
        {"factory defaults", 0xA07C, [&](const sDeviceSelection& s) { return engine->FactoryDefaults(s); }},
        {"reset", 0xA01C, [&](const sDeviceSelection& s) { return engine->ResetDevice(s); }},
    };
    for (const auto& missed : kMissed) {
        for (const int32_t chip : {0x2E350F, 0x5E00}) {
            const auto fence = static_cast<uint16_t>(chip == 0x5E00 ? 0xA024 : 0xA0B0);
            for (const auto& c : kCases) {
                SCOPED_TRACE(std::string(c.name) + (chip == 0x5E00 ? ", read-module fence, " : ", module-operation fence, ") +
                             missed.name);
                Start(CommProfile::Main);
                // The first is taken, its confirm held past its window; every later one is refused.
                int answered = 0;
                InOrderDevice device{
                    link, [&](std::span<const uint8_t> f) { return TypeOf(f) == c.request && answered == 1; },
                    [&](const ipc::MacBytes& to, std::span<const uint8_t> f) {
                        return StatusConfirm(to, static_cast<uint16_t>(TypeOf(f) + 1), ++answered == 1 ? 0 : 1);
                    }};
                device.Install();
                const auto serve = link.device;
                bool lose = missed.linkLost;
                link.device = [&, serve](const ipc::MacBytes& to, std::span<const uint8_t> f) {
                    serve(to, f);
                    if (std::exchange(lose, false)) {
                        link.Deliver(closed);
                    }
                };
                EXPECT_EQ(c.run(Select(chip)), missed.result);
                if (missed.linkLost) {
                    ASSERT_EQ(engine->InitializeDeviceServer(), MME_OK); // as the program does after a loss
                }
                device.asked.clear();
                EXPECT_EQ(c.run(Select(chip)), 1);
                EXPECT_EQ(device.asked, (std::vector<uint16_t>{fence, c.request}));
                device.asked.clear();
                EXPECT_EQ(c.run(Select(chip)), 1);
                EXPECT_EQ(device.asked, std::vector<uint16_t>{c.request});
            }
        }
    }
}

// A read's confirm that comes after its window carries what the block held
// then; the next read of the same chunk, of a block changed meanwhile, gets
// the block as it is now, on either transfer path.
TEST_F(CDeviceMMEManagerOperationsTest, ALateReadConfirmNeverAnswersALaterRead)
{
    auto before = halvex::test::MakeNvmImage(Pattern(8836, 5));
    auto now = halvex::test::MakeNvmImage(Pattern(8836, 6));
    const struct { const char* name; int32_t chip; std::vector<uint8_t> before, now; } kCases[] = {
        {"read module", 0x5E00, Pattern(16440, 3), Pattern(16440, 4)},
        {"module operation", 0x2C97FC, before, now},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        int reads = 0;
        InOrderDevice device{link, [&](std::span<const uint8_t>) { return ++reads == 1; }, nullptr};
        device.block = c.before;
        device.Install();
        sPIBBuffer pib;
        EXPECT_EQ(engine->ReadPIB(Select(c.chip), pib), MME_TIMEOUT);
        device.block = c.now;
        ASSERT_EQ(engine->ReadPIB(Select(c.chip), pib), MME_OK);
        ASSERT_EQ(pib.length, static_cast<int32_t>(c.now.size()));
        EXPECT_TRUE(std::equal(c.now.begin(), c.now.end(), pib.data.begin()));
    }
}

// A fence that is not answered within the request's window ends the
// operation with 25 and nothing else is sent; the request after it is
// fenced again, and a fence answered with a refusal settles the device as
// well. Version requests are never fenced and leave no device unsettled.
TEST_F(CDeviceMMEManagerOperationsTest, AnUnansweredFenceSendsNothingElse)
{
    sNetworkKey key{};
    ASSERT_TRUE(engine->GetNMKFromString("Network one", key));
    const auto setKey = [&] { return engine->SetNMK(Select(0x2E350F), NetworkKeyView(key.bytes)); };
    bool silent = true;
    bool refuseReads = false;
    std::vector<uint16_t> asked;
    link.device = [&](const ipc::MacBytes& to, std::span<const uint8_t> f) {
        asked.push_back(TypeOf(f));
        if (silent) {
            return;
        }
        if (IsModuleOperation(f)) {
            const auto [offset, length] = Asked(f);
            auto read = ReadConfirm(true, Pattern(8836, 1), offset, refuseReads ? 0 : length);
            read[20] = refuseReads ? 1 : 0;
            link.DeliverFrame(kNic, read);
        } else if (TypeOf(f) == 0xA050) {
            link.DeliverFrame(kNic, StatusConfirm(to, 0xA051, 0));
        }
    };
    sDeviceInfo info;
    EXPECT_EQ(engine->GetDeviceVersion(M(kNic), M(kDevice), info), MME_TIMEOUT);
    EXPECT_EQ(setKey(), MME_TIMEOUT);
    EXPECT_EQ(asked, (std::vector<uint16_t>{0xA000, 0xA050}));
    asked.clear();
    EXPECT_EQ(setKey(), MME_TIMEOUT);
    EXPECT_EQ(engine->GetDeviceVersion(M(kNic), M(kDevice), info), MME_TIMEOUT);
    EXPECT_EQ(asked, (std::vector<uint16_t>{0xA0B0, 0xA000}));

    silent = false;
    refuseReads = true;
    asked.clear();
    EXPECT_EQ(setKey(), MME_OK);
    EXPECT_EQ(setKey(), MME_OK);
    EXPECT_EQ(asked, (std::vector<uint16_t>{0xA0B0, 0xA050, 0xA050}));
}

// Threads that meet an unsettled device wait for one fence between them.
TEST_F(CDeviceMMEManagerOperationsTest, ThreadsShareOneFence)
{
    sNetworkKey key{};
    ASSERT_TRUE(engine->GetNMKFromString("Network one", key));
    int answered = 0;
    InOrderDevice device{link, [&](std::span<const uint8_t> f) { return TypeOf(f) == 0xA050 && answered == 1; },
                         [&](const ipc::MacBytes& to, std::span<const uint8_t> f) {
                             ++answered;
                             return StatusConfirm(to, static_cast<uint16_t>(TypeOf(f) + 1), 0);
                         }};
    std::mutex lock; // the device is one: its requests come one at a time
    device.Install();
    auto serve = link.device;
    link.device = [&](const ipc::MacBytes& to, std::span<const uint8_t> f) {
        std::lock_guard guard(lock);
        serve(to, f);
    };
    ASSERT_EQ(engine->SetNMK(Select(0x2E350F), NetworkKeyView(key.bytes)), MME_TIMEOUT);
    device.asked.clear();
    std::vector<std::thread> threads;
    std::atomic<int> taken{0};
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            taken += engine->SetNMK(Select(0x2E350F), NetworkKeyView(key.bytes)) == MME_OK ? 1 : 0;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(taken, 4);
    EXPECT_EQ(std::count(device.asked.begin(), device.asked.end(), 0xA0B0), 1);
    EXPECT_EQ(std::count(device.asked.begin(), device.asked.end(), 0xA050), 4);
}

// A request already out when its device turns unsettled (another thread's
// request to it went before and its window closed) takes nothing from it:
// the other's late confirm is not its own, nor, until the device is
// settled, is any confirm. A local key and a remote key share their confirm.
TEST_F(CDeviceMMEManagerOperationsTest, ARequestOutWhenItsDeviceTurnsUnsettledTakesNothing)
{
    Start(CommProfile::Main, 1500ms);
    sNetworkKey key{};
    ASSERT_TRUE(engine->GetNMKFromString("Network one", key));
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::vector<uint8_t>> held; // guarded by lock
    int keys = 0;                           // guarded by lock
    link.device = [&](const ipc::MacBytes& to, std::span<const uint8_t> f) {
        std::vector<uint8_t> reply;
        if (IsModuleOperation(f)) {
            const auto [offset, length] = Asked(f);
            reply = ReadConfirm(true, Pattern(8836, 1), offset, length);
        }
        std::lock_guard guard(lock);
        if (reply.empty()) {
            // The first key is taken, the second refused; both confirms held.
            held.push_back(StatusConfirm(to, 0xA051, keys++ == 0 ? 0 : 1));
            changed.notify_all();
            return;
        }
        for (const auto& h : held) link.DeliverFrame(kNic, h);
        held.clear();
        link.DeliverFrame(kNic, reply);
    };
    std::thread local;
    std::thread remote;
    int localResult = -1;
    int remoteResult = -1;
    local = std::thread([&] { localResult = engine->SetNMK(Select(0x2E350F), NetworkKeyView(key.bytes)); });
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return keys == 1; });
    }
    remote = std::thread([&] {
        remoteResult = engine->SetRemoteNMK(Select(0x2E350F), M({0x02, 1, 2, 3, 4, 5}), NetworkKeyView(key.bytes),
                                            "password");
    });
    local.join();
    EXPECT_EQ(localResult, MME_TIMEOUT);
    std::vector<std::vector<uint8_t>> late;
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return keys == 2; });
        late.swap(held);
    }
    for (const auto& h : late) link.DeliverFrame(kNic, h);
    remote.join();
    EXPECT_NE(remoteResult, MME_OK);
}

namespace {

// The bound of a wait that only a hang reaches; no verdict rests on it.
constexpr auto kHangBound = 30s;

// A call on its own thread, awaited within kHangBound. A thread hung in the
// engine can never be joined, so a hang ends the run here, failed, rather
// than at CTest's time-out.
class BoundedCall {
public:
    explicit BoundedCall(std::function<int()> call)
    {
        std::packaged_task<int()> task(std::move(call));
        m_result = task.get_future();
        m_thread = std::thread(std::move(task));
    }
    ~BoundedCall()
    {
        if (m_thread.joinable()) {
            (void)Result();
        }
    }
    BoundedCall(const BoundedCall&) = delete;
    BoundedCall& operator=(const BoundedCall&) = delete;

    // Once only.
    int Result()
    {
        if (m_result.wait_for(kHangBound) != std::future_status::ready) {
            ADD_FAILURE() << "a call still runs after " << kHangBound.count() << " s: the engine hangs";
            std::fflush(stdout);
            std::abort();
        }
        m_thread.join();
        return m_result.get();
    }

private:
    std::future<int> m_result;
    std::thread m_thread;
};

// True while thread `tid` of this process sleeps in a futex wait on a word
// within `object` (one of its locks or conditions), as
// /proc/self/task/<tid>/syscall shows it: the call's number, then its
// arguments, the futex word first.
bool SleepsWithin(pid_t tid, const void* object, size_t size)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long call = -1;
    std::string word;
    if (!(in >> call >> word) || call != SYS_futex) {
        return false; // running, or in another call
    }
    const auto at = static_cast<std::uintptr_t>(std::stoull(word, nullptr, 16));
    const auto from = reinterpret_cast<std::uintptr_t>(object);
    return at >= from && at < from + size;
}

} // namespace

// A thread that meets a device whose fence another thread has out waits for
// that fence, and goes on once it ends: answered, the device is settled and
// the waiting thread's request goes without a fence of its own. The fence
// is answered only once the waiting thread is seen asleep in the engine,
// past its status text: nothing there but the fence's end can wake it.
TEST_F(CDeviceMMEManagerOperationsTest, AThreadWaitingForAnothersFenceGoesOnWhenItEnds)
{
    Start(CommProfile::Main, 10000ms);
    sNetworkKey key{};
    ASSERT_TRUE(engine->GetNMKFromString("Network one", key));
    std::mutex lock;
    std::condition_variable changed;
    bool silent = true;          // guarded by lock
    std::vector<uint16_t> asked; // guarded by lock
    std::vector<uint8_t> fence;  // guarded by lock: the fence out, unanswered
    bool waiterShown = false;    // guarded by lock
    link.device = [&](const ipc::MacBytes& to, std::span<const uint8_t> f) {
        std::lock_guard guard(lock);
        asked.push_back(TypeOf(f));
        if (IsModuleOperation(f)) {
            fence.assign(f.begin(), f.end());
            changed.notify_all();
        } else if (!silent) {
            link.DeliverFrame(kNic, StatusConfirm(to, 0xA051, 0));
        }
    };
    ASSERT_EQ(engine->SetNMK(Select(0x2E350F), NetworkKeyView(key.bytes)), MME_TIMEOUT);
    {
        std::lock_guard guard(lock);
        silent = false;
        asked.clear();
    }
    BoundedCall fencing([&] {
        return engine->SetRemoteNMK(Select(0x2E350F), M({0x02, 1, 2, 3, 4, 5}), NetworkKeyView(key.bytes), "password");
    });
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, kHangBound, [&] { return !fence.empty(); }));
    }
    engine->SetStatusCallback([&](int, const std::string& text) {
        std::lock_guard guard(lock);
        waiterShown = waiterShown || text == "Setting network name...";
        changed.notify_all();
    });
    std::atomic<pid_t> waiterThread{0};
    BoundedCall waiting([&] {
        waiterThread = gettid();
        return engine->SetNMK(Select(0x2E350F), NetworkKeyView(key.bytes));
    });
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, kHangBound, [&] { return waiterShown; }));
    }
    // Past its status text it takes no lock another thread holds now: asleep
    // in the engine, it waits for the fence's end.
    const auto giveUp = std::chrono::steady_clock::now() + kHangBound;
    bool asleep = false;
    while (!(asleep = SleepsWithin(waiterThread, engine.get(), sizeof(CDeviceMMEManager))) &&
           std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(asleep) << "the second thread was never seen waiting";
    std::vector<uint8_t> answer;
    {
        std::lock_guard guard(lock);
        const auto [offset, length] = Asked(fence);
        answer = ReadConfirm(true, Pattern(8836, 1), offset, length);
    }
    link.DeliverFrame(kNic, answer);
    EXPECT_EQ(waiting.Result(), MME_OK);
    EXPECT_EQ(fencing.Result(), MME_OK);
    std::lock_guard guard(lock);
    EXPECT_EQ(asked, (std::vector<uint16_t>{0xA0B0, 0xA050, 0xA050}));
}

// A window that closes while confirms are dispatched on other threads: the
// waiting thread marks its device unsettled while dispatch, holding the
// waiter lock, asks whether a waiter's device is unsettled; the two take the
// settle lock in one order, or hang. Requests wait on a device turned
// unsettled under them (another request's window closed), so every confirm
// of the stream is withheld from each of them, and their windows close into
// the stream.
TEST_F(CDeviceMMEManagerOperationsTest, AWindowClosingWhileConfirmsAreDispatchedDoesNotDeadlock)
{
    Start(CommProfile::Main, 3000ms);
    sNetworkKey key{};
    ASSERT_TRUE(engine->GetNMKFromString("Network one", key));
    std::mutex lock;
    std::condition_variable changed;
    int keys = 0; // guarded by lock
    link.device = [&](const ipc::MacBytes&, std::span<const uint8_t>) {
        std::lock_guard guard(lock);
        ++keys;
        changed.notify_all();
    };
    // Each confirm asks about every waiter under one hold of the waiter lock,
    // and three threads deliver: that lock is almost never free as the
    // windows close.
    constexpr int kWaiting = 8;
    std::deque<BoundedCall> waiting;
    for (int i = 0; i < kWaiting; ++i) {
        waiting.emplace_back([&] {
            return engine->SetRemoteNMK(Select(0x2E350F), M({0x02, 1, 2, 3, 4, 5}), NetworkKeyView(key.bytes),
                                        "password");
        });
    }
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, kHangBound, [&] { return keys == kWaiting; }));
    }
    // Another request's short window closes long before theirs.
    ASSERT_EQ(engine->SetNMK(Select(0x2E350F), NetworkKeyView(key.bytes)), MME_TIMEOUT);
    const auto confirm = *ipc::BuildFrameMessage(kNic, kIssued, StatusConfirm(kIssued, 0xA051, 0));
    std::vector<std::jthread> dispatch;
    for (int i = 0; i < 3; ++i) {
        dispatch.emplace_back([&](std::stop_token stop) {
            while (!stop.stop_requested()) {
                link.Deliver(confirm);
            }
        });
    }
    for (auto& w : waiting) {
        EXPECT_EQ(w.Result(), MME_TIMEOUT);
    }
    dispatch.clear();
}

// The fence waits the window of the request it guards: a device that
// answers the fence well after the short window and well within the long
// one is settled, and the long-window request goes. Each row unsettles the
// device first with a silent short-window request.
TEST_F(CDeviceMMEManagerOperationsTest, TheFenceWaitsTheWindowOfTheRequestItGuards)
{
    Start(CommProfile::Main, 10000ms);
    // Four short windows after the fence went, under an eighth of a long one.
    const auto answerAfter = 4 * engine->Timings().shortWindow;
    ASSERT_GE(engine->Timings().longWindow, 8 * answerAfter);
    sNetworkKey key{};
    ASSERT_TRUE(engine->GetNMKFromString("Network one", key));
    const auto block = Pattern(16440, 3);
    const struct {
        const char* name;
        int32_t chip;
        uint16_t fence;
        uint16_t request;
        std::function<int(const sDeviceSelection&)> run;
    } kCases[] = {
        {"remote key", 0x2E350F, 0xA0B0, 0xA050,
         [&](const sDeviceSelection& s) {
             return engine->SetRemoteNMK(s, M({0x02, 1, 2, 3, 4, 5}), NetworkKeyView(key.bytes), "password");
         }},
        {"block read", 0x5E00, 0xA024, 0xA024,
         [&](const sDeviceSelection& s) {
             sPIBBuffer pib;
             return engine->ReadPIB(s, pib);
         }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::mutex lock;
        std::condition_variable changed;
        bool silent = true;                       // guarded by lock
        bool over = false;                        // guarded by lock
        std::vector<uint16_t> asked;              // guarded by lock
        std::optional<std::vector<uint8_t>> late; // guarded by lock: the fence's answer
        std::chrono::steady_clock::time_point fenceSeen;
        link.device = [&](const ipc::MacBytes& to, std::span<const uint8_t> f) {
            std::vector<uint8_t> reply;
            if (TypeOf(f) == 0xA050) {
                reply = StatusConfirm(to, 0xA051, 0);
            } else {
                const auto [offset, length] = Asked(f);
                reply = ReadConfirm(IsModuleOperation(f), block, offset, length);
            }
            std::lock_guard guard(lock);
            asked.push_back(TypeOf(f));
            if (silent) {
                return;
            }
            if (asked.size() == 1) { // the fence
                late = std::move(reply);
                fenceSeen = std::chrono::steady_clock::now();
                changed.notify_all();
                return;
            }
            link.DeliverFrame(kNic, reply);
        };
        ASSERT_EQ(engine->SetNMK(Select(c.chip), NetworkKeyView(key.bytes)), MME_TIMEOUT);
        {
            std::lock_guard guard(lock);
            silent = false;
            asked.clear();
        }
        std::thread answering([&] {
            std::unique_lock guard(lock);
            changed.wait(guard, [&] { return late || over; });
            if (!late) {
                return;
            }
            const auto at = fenceSeen + answerAfter;
            const auto answer = *late;
            guard.unlock();
            std::this_thread::sleep_until(at); // the device's delay, not a wait for the engine
            link.DeliverFrame(kNic, answer);
        });
        EXPECT_EQ(c.run(Select(c.chip)), MME_OK);
        {
            std::lock_guard guard(lock);
            over = true;
            changed.notify_all();
        }
        answering.join();
        // The fence went first, the request behind it.
        std::lock_guard guard(lock);
        asked.resize(std::min<size_t>(asked.size(), 2));
        EXPECT_EQ(asked, (std::vector<uint16_t>{c.fence, c.request}));
    }
}
