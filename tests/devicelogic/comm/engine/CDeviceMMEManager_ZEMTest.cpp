// The main application's PIB operations: the key read from a device's first
// PIB chunk on each transfer path, multicast and NNI patches on fixture blocks.
#include "devicelogic/comm/engine/CDeviceMMEManager_ZEM.h"

#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "devicelogic/comm/families/CDeviceBrivo_ZEM.h"
#include "devicelogic/comm/families/CDeviceCaldra_ZEM.h"
#include "devicelogic/comm/families/CDeviceEttrin_ZEM.h"
#include "devicelogic/comm/FakeServerLink.h"
#include "devicelogic/comm/FrameBytes.h"
#include "devicelogic/imagecore/CNvmImageView.h"
#include "devicelogic/imagecore/ImageChecksum.h"
#include "fixtures/images/NvmImageBuilder.h"

using namespace std::chrono_literals;
using commtest::FakeServerLink;
namespace fx = halvex::test;

namespace {

using commtest::M;

const ipc::MacBytes kNic{0x00, 0x11, 0x11, 0x11, 0x11, 0x00};
const ipc::MacBytes kIssued{0x02, 0x22, 0x22, 0x22, 0x22, 0x00};
const _MacAddress kDevice = commtest::Mac("00 b0 52 00 01 01");
constexpr std::array<uint8_t, 16> kNmk{0xB5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0x5B};

constexpr int kAnyFailure = -1000;

constexpr DeviceChipId kOskelChip = 3;
constexpr DeviceChipId kBrivoChip = 0x5E00;
constexpr DeviceChipId kSebrinChip = 0x2B46;   // Brivo-form block, read-module path
constexpr DeviceChipId kCaldraChip = 0x2C97FC;
constexpr DeviceChipId kUnmappedChip = 0x2A63BC; // module operations, in no family map
constexpr DeviceChipId kEttrinChip = 0x2E350F;

bool IsNvmChip(DeviceChipId chip)
{
    return chip == kCaldraChip || chip == kUnmappedChip || chip == kEttrinChip;
}

// A valid block of the chip's form with the key at 100 of the PIB.
std::vector<uint8_t> BlockFor(DeviceChipId chip)
{
    if (IsNvmChip(chip)) {
        auto image = fx::MakeNvmImage(chip == kEttrinChip ? fx::kEttrinPibLength : fx::kCaldraPibLength);
        std::copy(kNmk.begin(), kNmk.end(), fx::FixturePib(image).begin() + 100);
        fx::FixNvmChecksums(image);
        return image;
    }
    auto pib = chip == kOskelChip ? fx::MakeOskelPib() : fx::MakeBrivoPib();
    std::copy(kNmk.begin(), kNmk.end(), pib.begin() + 100);
    fx::FixPlainPibChecksum(pib);
    return pib;
}

bool BlockVerifies(DeviceChipId chip, std::vector<uint8_t> block)
{
    if (IsNvmChip(chip)) {
        return halvex::CNvmImageView(block).ValidateChain();
    }
    const uint32_t stored = fx::GetLe32(block, 8);
    fx::PutLe32(block, 8, 0);
    return fx::FixtureChecksum(std::span(block).first((block[4] | (block[5] << 8)) & ~3u)) == stored;
}

// The confirm a device gives to a first-chunk read, written from the layouts:
// read module (status 20, module 24, length 26, offset 28, data 36; +2 in
// version 1) or module operation (status u16 20, operation 29, module 37,
// length 41, offset 43, data 47). The offset asked is 0.
std::vector<uint8_t> ChunkConfirm(std::span<const uint8_t> request, std::span<const uint8_t> block,
                                  uint16_t status = 0, uint8_t mmv = 0)
{
    const bool moduleOp = request[15] == 0xB0;
    const size_t dataOff = moduleOp ? 47 : 36 + (mmv != 0 ? 2 : 0);
    const size_t length = std::min<size_t>(block.size(), moduleOp ? 1200 : 1024);
    std::vector<uint8_t> f(dataOff + length, 0);
    std::copy_n(request.begin() + 6, 6, f.begin());
    std::copy_n(request.begin(), 6, f.begin() + 6);
    f[12] = 0x88; f[13] = 0xE1; f[14] = mmv;
    f[15] = static_cast<uint8_t>(request[15] + 1); f[16] = request[16];
    const size_t lengthOff = moduleOp ? 41 : 26 + (mmv != 0 ? 2 : 0);
    f[moduleOp ? 20 : 20 + (mmv != 0 ? 2 : 0)] = static_cast<uint8_t>(status);
    if (moduleOp) f[21] = static_cast<uint8_t>(status >> 8);
    f[lengthOff] = static_cast<uint8_t>(length);
    f[lengthOff + 1] = static_cast<uint8_t>(length >> 8);
    if (moduleOp) {
        f[37] = 0x02; // the PIB, 0x7002
        f[38] = 0x70;
    } else {
        f[lengthOff - 2] = 2; // the PIB
    }
    std::copy_n(block.begin(), length, f.begin() + static_cast<std::ptrdiff_t>(dataOff));
    return f;
}

class CDeviceMMEManager_ZEMTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        link.nics = {commtest::Nic(kNic, kIssued, "veth0")};
        CommTimings t;
        t.transactionBound = 1500ms;
        t.replyWait = 300ms;
        t.initLockWait = 300ms;
        t.timerTick = 10ms;
        engine = std::make_unique<CDeviceMMEManager>(link, commtest::FreeInitLock, t);
        engine->SetStatusCallback([this](int, const std::string& text) { texts.push_back(text); });
        ASSERT_EQ(engine->InitializeDeviceServer(), MME_OK);
        zem = std::make_unique<CDeviceMMEManager_ZEM>(*engine);
    }

    void TearDown() override
    {
        if (late.joinable()) late.join();
        engine->Shutdown();
    }

    sDeviceSelection Selection(DeviceChipId chip) const
    {
        sDeviceSelection s;
        s.nicMac = M(kNic);
        s.deviceMac = kDevice;
        s.deviceId = chip;
        return s;
    }

    // The device answers every request with `answer(request)`, after `delay`.
    void Answer(std::function<std::vector<uint8_t>(std::span<const uint8_t>)> answer,
                std::chrono::milliseconds delay = 0ms)
    {
        link.device = [this, answer, delay](const ipc::MacBytes&, std::span<const uint8_t> request) {
            requests.emplace_back(request.begin(), request.end());
            auto confirm = answer(request);
            if (delay == 0ms) {
                link.DeliverFrame(kNic, confirm);
                return;
            }
            late = std::thread([this, confirm, delay] {
                std::this_thread::sleep_for(delay);
                link.DeliverFrame(kNic, confirm);
            });
        };
    }

    FakeServerLink link;
    std::unique_ptr<CDeviceMMEManager> engine;
    std::unique_ptr<CDeviceMMEManager_ZEM> zem;
    std::vector<std::vector<uint8_t>> requests;
    std::vector<std::string> texts;
    std::thread late;
};

} // namespace

TEST_F(CDeviceMMEManager_ZEMTest, KeyComesFromTheFirstChunkOnTheChipsOwnPath)
{
    const struct {
        DeviceChipId chip;
        uint16_t requestType;
    } kCases[] = {
        {kOskelChip, 0xA024},
        {kBrivoChip, 0xA024},
        {kSebrinChip, 0xA024},   // mapped to the newest variant, yet reads by module
        {kCaldraChip, 0xA0B0},
        {kUnmappedChip, 0xA0B0}, // in no map, still on module operations
        {kEttrinChip, 0xA0B0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.chip);
        requests.clear();
        const auto block = BlockFor(c.chip);
        Answer([&](std::span<const uint8_t> request) { return ChunkConfirm(request, block); });
        std::array<uint8_t, 16> nmk{};
        ASSERT_EQ(zem->GetNMKFromPIB(Selection(c.chip), nmk), MME_OK);
        EXPECT_EQ(nmk, kNmk);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0][15] | (requests[0][16] << 8), c.requestType);
    }
    EXPECT_EQ(engine->WaiterCount(), 1u) << "only the standing waiter stays";
}

TEST_F(CDeviceMMEManager_ZEMTest, KeyReadFailuresLeaveTheKeyAlone)
{
    const auto plain = BlockFor(kBrivoChip);
    const auto nvm = BlockFor(kCaldraChip);
    const struct {
        const char* name;
        DeviceChipId chip;
        std::function<std::vector<uint8_t>(std::span<const uint8_t>)> answer;
        int expected;
    } kCases[] = {
        {"device status", kBrivoChip, [&](auto r) { return ChunkConfirm(r, plain, 0x12); }, 0x12},
        {"module status", kCaldraChip, [&](auto r) { return ChunkConfirm(r, nvm, 0x0107); }, 0x0107},
        {"length past the frame", kCaldraChip,
         [&](auto r) { auto f = ChunkConfirm(r, nvm); f.resize(47 + 600); return f; }, MME_FAIL},
        {"block too old for the key", kBrivoChip,
         [&](auto r) { auto f = ChunkConfirm(r, plain); f[36] = 1; f[37] = 8; return f; }, kAnyFailure},
        // Last: silence leaves the device unsettled, and this one answers no fence.
        {"silent device", kCaldraChip, nullptr, MME_TIMEOUT},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.answer) {
            Answer(c.answer);
        } else {
            link.device = nullptr;
        }
        std::array<uint8_t, 16> nmk{};
        const int result = zem->GetNMKFromPIB(Selection(c.chip), nmk);
        if (c.expected == kAnyFailure) {
            EXPECT_NE(result, MME_OK); // the manager's refusal, whichever
        } else {
            EXPECT_EQ(result, c.expected);
        }
        EXPECT_EQ(nmk, (std::array<uint8_t, 16>{}));
    }

    // Chips without a known path are refused before anything is sent.
    link.device = nullptr;
    const size_t sentBefore = link.FramesSent();
    std::array<uint8_t, 16> nmk{};
    EXPECT_EQ(zem->GetNMKFromPIB(Selection(0x123456), nmk), MME_NOT_SUPPORTED);
    EXPECT_EQ(zem->GetNMKFromPIB(Selection(CHIP_DEFAULT), nmk), MME_NOT_SUPPORTED);
    EXPECT_EQ(link.FramesSent(), sentBefore);
}

TEST_F(CDeviceMMEManager_ZEMTest, ASlowModuleOperationConfirmStillGivesTheKey)
{
    const auto nvm = BlockFor(kEttrinChip);
    Answer([&](std::span<const uint8_t> request) { return ChunkConfirm(request, nvm); }, 300ms);
    std::array<uint8_t, 16> nmk{};
    EXPECT_EQ(zem->GetNMKFromPIB(Selection(kEttrinChip), nmk), MME_OK);
    EXPECT_EQ(nmk, kNmk);
}

TEST(CDeviceZEMVariantTest, ReadModuleConfirmInVersionOneFormIsReadFromBody19)
{
    auto pib = BlockFor(kBrivoChip);
    const std::vector<uint8_t> request = commtest::Confirm(28, 0xA024);
    const auto confirm = ChunkConfirm(request, pib, 0, 1);
    std::array<uint8_t, 16> nmk{};
    EXPECT_EQ(CDeviceBrivo_ZEM().GetNMKFromPIB(confirm, nmk), MME_OK);
    EXPECT_EQ(nmk, kNmk);
    EXPECT_EQ(CDeviceBrivo_ZEM().GetNMKFromPIB({}, nmk), MME_BAD_ARGUMENT);
    // Another type where the module-operation form is expected.
    EXPECT_EQ(CDeviceCaldra_ZEM().GetNMKFromPIB(confirm, nmk), MME_WRONG_CONFIRM);
}

TEST_F(CDeviceMMEManager_ZEMTest, MulticastAddsPatchEachFamilysBlockAndKeepItsChecksumsRight)
{
    const PibAddress fresh{239, 1, 2, 3};
    for (DeviceChipId chip : {kOskelChip, kBrivoChip, kSebrinChip, kCaldraChip, kEttrinChip}) {
        SCOPED_TRACE(testing::Message() << std::hex << chip);
        auto block = BlockFor(chip);
        const auto original = block;
        ASSERT_EQ(zem->UpdateMulticastList(Selection(chip), block, std::span(&fresh, 1)), MME_OK);
        EXPECT_NE(block, original);
        EXPECT_TRUE(BlockVerifies(chip, block));
        EXPECT_NE(std::search(block.begin(), block.end(), fresh.begin(), fresh.end()), block.end());

        // Listed already: nothing added, nothing written.
        const auto patched = block;
        EXPECT_EQ(zem->UpdateMulticastList(Selection(chip), block, std::span(&fresh, 1)), 29);
        EXPECT_EQ(block, patched);

        // A block whose checksums do not verify is never patched.
        auto broken = original;
        broken.at(IsNvmChip(chip) ? fx::kFixturePib + 300 : 300) ^= 0x40;
        const auto brokenCopy = broken;
        EXPECT_NE(zem->UpdateMulticastList(Selection(chip), broken, std::span(&fresh, 1)), MME_OK);
        EXPECT_EQ(broken, brokenCopy);
    }
    EXPECT_EQ(texts.back(), "Updating multicast addresses in the PIB...");

    std::vector<uint8_t> empty;
    EXPECT_EQ(zem->UpdateMulticastList(Selection(kBrivoChip), empty, std::span(&fresh, 1)), MME_BAD_ARGUMENT);
    auto block = BlockFor(kBrivoChip);
    EXPECT_EQ(zem->UpdateMulticastList(Selection(kBrivoChip), block, {}), MME_BAD_ARGUMENT);
    EXPECT_EQ(zem->UpdateMulticastList(Selection(0x123456), block, std::span(&fresh, 1)), MME_NOT_SUPPORTED);

    // A read buffer stating more bytes than it holds is no data.
    sPIBBuffer overstated;
    overstated.data = BlockFor(kBrivoChip);
    overstated.length = static_cast<int32_t>(overstated.data.size() + 1);
    EXPECT_EQ(zem->UpdateMulticastList(Selection(kBrivoChip), overstated, std::span(&fresh, 1)), MME_BAD_ARGUMENT);
    overstated.length = static_cast<int32_t>(overstated.data.size());
    EXPECT_EQ(zem->UpdateMulticastList(Selection(kBrivoChip), overstated, std::span(&fresh, 1)), MME_OK);
}

TEST_F(CDeviceMMEManager_ZEMTest, NNISettingsAreCheckedWrittenAndReadBack)
{
    const struct {
        int enable;
        int threshold;
        int expected;
        int readEnable;
        int readThreshold;
    } kCases[] = {
        {1, 63, MME_OK, 1, 63},
        {1, 1, MME_OK, 1, 1},
        {1, 64, MME_OUT_OF_RANGE, 0, 0},
        {1, 0, MME_OUT_OF_RANGE, 0, 0},
        {1, -5, MME_OUT_OF_RANGE, 0, 0},
        {0, 0x128, MME_OK, 0, 0x28}, // disabled: the low byte is passed on
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.enable << "/" << c.threshold);
        auto image = BlockFor(kEttrinChip);
        const auto original = image;
        EXPECT_EQ(zem->SetNNIConfig(Selection(kEttrinChip), image, c.enable, c.threshold), c.expected);
        if (c.expected != MME_OK) {
            EXPECT_EQ(image, original);
            continue;
        }
        EXPECT_TRUE(BlockVerifies(kEttrinChip, image));
        int enable = -1;
        int threshold = -1;
        ASSERT_EQ(zem->GetNNIConfig(Selection(kEttrinChip), image, enable, threshold), MME_OK);
        EXPECT_EQ(enable, c.readEnable);
        EXPECT_EQ(threshold, c.readThreshold & 0x3F);
    }
    EXPECT_EQ(texts.back(), "Setting the NNI Configuration to the Device...");
}

TEST_F(CDeviceMMEManager_ZEMTest, NNIFailuresAreReportedAndTouchNothing)
{
    // Not an Ettrin chip: refused without looking at the buffer.
    auto brivo = BlockFor(kBrivoChip);
    const auto brivoCopy = brivo;
    int enable = 7;
    int threshold = 7;
    EXPECT_EQ(zem->GetNNIConfig(Selection(kBrivoChip), brivo, enable, threshold), MME_NOT_SUPPORTED);
    EXPECT_EQ(zem->SetNNIConfig(Selection(kCaldraChip), brivo, 1, 10), MME_NOT_SUPPORTED);
    EXPECT_EQ(zem->GetNNIConfig(Selection(CHIP_DEFAULT), brivo, enable, threshold), MME_NOT_SUPPORTED);
    EXPECT_EQ(brivo, brivoCopy);
    EXPECT_EQ(enable, 7);

    // An Ettrin image the manager refuses: its status comes back, not 0.
    auto image = BlockFor(kEttrinChip);
    image[fx::kFixturePib + 300] ^= 0x40; // checksums no longer verify
    const auto imageCopy = image;
    EXPECT_NE(zem->SetNNIConfig(Selection(kEttrinChip), image, 1, 10), MME_OK);
    EXPECT_EQ(image, imageCopy);
    auto caldraSized = BlockFor(kCaldraChip);
    EXPECT_NE(zem->GetNNIConfig(Selection(kEttrinChip), caldraSized, enable, threshold), MME_OK);
    EXPECT_EQ(enable, 7);
    std::vector<uint8_t> empty;
    EXPECT_EQ(zem->SetNNIConfig(Selection(kEttrinChip), empty, 0, 0), MME_BAD_ARGUMENT);
}

TEST_F(CDeviceMMEManager_ZEMTest, VariantMapsFollowTheChipTable)
{
    EXPECT_NE(dynamic_cast<const CDeviceEttrin_ZEM*>(&zem->GetZEMDevice(kSebrinChip)), nullptr);
    EXPECT_NE(dynamic_cast<const CDeviceEttrin_ZEM*>(&zem->GetZEMDevice(0x123456)), nullptr);
    EXPECT_EQ(typeid(zem->GetZEMDevice(0x2A639C)), typeid(CDeviceCaldra_ZEM));
    EXPECT_EQ(typeid(zem->GetZEMDevice(0x0F002B46)), typeid(CDeviceBrivo_ZEM));
    EXPECT_EQ(typeid(zem->GetZEMDevice(5)), typeid(CDeviceOskel_ZEM));
    // What the PIB really is decides the PIB work.
    EXPECT_EQ(typeid(*zem->GetPIBDevice(kSebrinChip)), typeid(CDeviceBrivo_ZEM));
    EXPECT_EQ(typeid(*zem->GetPIBDevice(kUnmappedChip)), typeid(CDeviceCaldra_ZEM));
    EXPECT_EQ(zem->GetPIBDevice(0x123456), nullptr);
}
