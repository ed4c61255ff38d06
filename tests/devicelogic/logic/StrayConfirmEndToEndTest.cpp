// Confirms that simulated adapters send twice, or after their window, met
// through the facade calls of the main program and the test runner: an
// operation that succeeds leaves exactly the block a fault-free run leaves,
// one that fails leaves the block as it was, a refused commit stays refused,
// and a confirm left over from one operation never answers the next.
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "SimInNetwork.h"
#include "SimPib.h"
#include "SimRunner.h"
#include "FacadeEndToEndTest.h"
#include "devicelogic/comm/FrameBytes.h"
#include "devicelogic/comm/families/ChipTraits.h"
#include "devicelogic/comm/frames/MMEFrame.h"
#include "devicelogic/comm/frames/MMEResult.h"
#include "fixtures/TestEnv.h"
#include "fixtures/images/NvmImageBuilder.h"

using namespace std::chrono_literals;
namespace fx = halvex::test;
using commtest::M;

namespace {

// Every chunk and commit waits 1500 ms, a key read 4000 ms. A late confirm
// leaves 1000 ms after its chunk's window closed, while the next operation
// still waits for its own confirm, which comes slow but in time.
constexpr auto kChunkWindow = 1500ms;
constexpr auto kKeyWindow = 4000ms;
constexpr uint32_t kLateMs = 2500;
constexpr uint32_t kSlowMs = 2000;

const plcsim::Key kKey{0x4B, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xB4};
const plcsim::Key kUpgradeKey{0x55, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 0xAA};

plcsim::Mac DeviceMac(uint8_t n) { return {0x00, 0xB0, 0x52, 0x00, 0x37, n}; }

enum class Operation {
    Multicast, // "Set Multicast Address": the block read, patched and written back
    Nni,       // "Set NNI": the same on an Ettrin block
    Upgrade,   // firmware and block from files
};

enum class Then {
    Nothing,
    ReadKey, // "Get Local NMK", its confirm slow: a leftover comes first
    Again,   // the same operation, fault-free
};

// Where `index` counts the requests of a type to the row's adapter from.
enum class From {
    First,  // the operation's first request of the type
    Writes, // a module-operation transfer's first chunk (behind the reads and the session start)
    Commit, // a module-operation transfer's commit
};

struct Hit {
    plcsim::FaultKind kind;
    uint16_t type;
    From from;
    int index;
    uint32_t value = 0;
};

struct Row {
    const char* name;
    int32_t chip;
    Operation operation;
    std::vector<Hit> hits;
    int result;
    Then then;
};

using enum plcsim::FaultKind;
using mme::MMTYPE_MODULE_OPERATION_REQ;
using mme::MMTYPE_READ_MODULE_REQ;
using mme::MMTYPE_WRITE_MODULE_REQ;

const Row kRows[] = {
    {"read-module read, a chunk confirmed twice", CHIP_BRIVO_ID, Operation::Multicast,
     {{Duplicate, MMTYPE_READ_MODULE_REQ, From::First, 5}}, MME_OK, Then::Nothing},
    {"read-module read, a chunk confirmed late", CHIP_BRIVO_ID, Operation::Multicast,
     {{Delay, MMTYPE_READ_MODULE_REQ, From::First, 5, kLateMs}}, MME_TIMEOUT, Then::ReadKey},
    {"module-operation read, a chunk confirmed twice", CHIP_CALDRA, Operation::Multicast,
     {{Duplicate, MMTYPE_MODULE_OPERATION_REQ, From::First, 3}}, MME_OK, Then::Nothing},
    {"module-operation read, a chunk confirmed late", CHIP_ETTRIN, Operation::Nni,
     {{Delay, MMTYPE_MODULE_OPERATION_REQ, From::First, 3, kLateMs}}, MME_TIMEOUT, Then::ReadKey},
    {"write-module write, a chunk confirmed twice", CHIP_BRIVO_ID, Operation::Multicast,
     {{Duplicate, MMTYPE_WRITE_MODULE_REQ, From::First, 5}}, MME_OK, Then::Nothing},
    {"write-module write, a chunk confirmed late", CHIP_BRIVO_ID, Operation::Multicast,
     {{Delay, MMTYPE_WRITE_MODULE_REQ, From::First, 5, kLateMs}}, MME_TIMEOUT, Then::Again},
    {"write-module upgrade, a firmware chunk confirmed twice", CHIP_BRIVO_ID, Operation::Upgrade,
     {{Duplicate, MMTYPE_WRITE_MODULE_REQ, From::First, 3}}, MME_OK, Then::Nothing},
    {"module-operation write, a chunk confirmed twice", CHIP_CALDRA, Operation::Multicast,
     {{Duplicate, MMTYPE_MODULE_OPERATION_REQ, From::Writes, 3}}, MME_OK, Then::Nothing},
    {"module-operation write, a chunk confirmed late", CHIP_CALDRA, Operation::Multicast,
     {{Delay, MMTYPE_MODULE_OPERATION_REQ, From::Writes, 3, kLateMs}}, MME_TIMEOUT, Then::Again},
    // A refusal is taken as such: a read's with the adapter's status, and a
    // refused chunk leaves nothing behind for the next transfer.
    {"module-operation read, a chunk refused", CHIP_CALDRA, Operation::Multicast,
     {{Status, MMTYPE_MODULE_OPERATION_REQ, From::First, 3, 0x21}}, 0x21, Then::Nothing},
    {"write-module write, a chunk refused", CHIP_BRIVO_ID, Operation::Multicast,
     {{Status, MMTYPE_WRITE_MODULE_REQ, From::First, 5}}, MME_FAIL, Then::Again},
    {"commit refused after a chunk confirmed twice", CHIP_CALDRA, Operation::Multicast,
     {{Duplicate, MMTYPE_MODULE_OPERATION_REQ, From::Writes, 3},
      {Status, MMTYPE_MODULE_OPERATION_REQ, From::Commit, 0}},
     MME_COMMIT_FAILED, Then::Nothing},
    {"upgrade's commit refused after a chunk confirmed twice", CHIP_CALDRA, Operation::Upgrade,
     {{Duplicate, MMTYPE_MODULE_OPERATION_REQ, From::Writes, 2},
      {Status, MMTYPE_MODULE_OPERATION_REQ, From::Commit, 0}},
     MME_COMMIT_FAILED, Then::Nothing},
};

size_t Chunks(size_t bytes, size_t chunk) { return (bytes + chunk - 1) / chunk; }

class StrayConfirmEndToEndTest : public logictest::FacadeEndToEndTest {
protected:
    // The block an adapter of the chip starts with: the family's form, holding kKey.
    static plcsim::Bytes Block(int32_t chip, const plcsim::Key& key)
    {
        if (chip == CHIP_BRIVO_ID) {
            plcsim::Bytes pib = fx::MakeBrivoPib();
            EXPECT_TRUE(plcsim::SetPibNmk(plcsim::PibForm::Plain, pib, key));
            return pib;
        }
        return fx::MakeNvmImageHoldingKey(chip == CHIP_ETTRIN ? fx::kEttrinPibLength : fx::kCaldraPibLength, key);
    }

    void AddDevice(uint8_t n, int32_t chip)
    {
        plcsim::SimDeviceConfig c;
        c.port = PeerPort();
        c.mac = DeviceMac(n);
        c.chipId = chip;
        c.version = "STRAY-" + std::to_string(n);
        c.pib = Block(chip, kKey);
        c.rebootTime = 150ms;
        m_runner.AddDevice(c);
    }

    sDeviceSelection Select(uint8_t n, int32_t chip) const { return SelectOn(DeviceMac(n), chip); }

    template <class F>
    auto Sim(uint8_t n, F&& f)
    {
        return OnDevice(DeviceMac(n), std::forward<F>(f));
    }

    // The upgrade's files for the chip: firmware, and a block holding another key.
    std::pair<std::string, std::string> Files(int32_t chip)
    {
        const std::string stem = m_halvex->RuntimeDir() + "/" + std::to_string(chip);
        const auto firmware = chip == CHIP_BRIVO_ID ? fx::MakeOldFirmwareChain(20000, 7)
                                             : fx::MakeFirmwareNamingChip("fw-Caldra-3", 4096);
        const auto pib = Block(chip, kUpgradeKey);
        std::ofstream(stem + ".nvm", std::ios::binary)
            .write(reinterpret_cast<const char*>(firmware.data()), static_cast<std::streamsize>(firmware.size()));
        std::ofstream(stem + ".pib", std::ios::binary)
            .write(reinterpret_cast<const char*>(pib.data()), static_cast<std::streamsize>(pib.size()));
        return {stem + ".nvm", stem + ".pib"};
    }

    int Run(Operation operation, const sDeviceSelection& sel)
    {
        static const PibAddress kGroup{239, 255, 255, 250};
        switch (operation) {
        case Operation::Multicast:
            return m_facade->SetMulticastAddress(sel, {&kGroup, 1});
        case Operation::Nni:
            return m_facade->SetNNIConfig(sel, 1, 20);
        case Operation::Upgrade: {
            const auto [firmware, pib] = Files(sel.deviceId);
            return m_facade->UpgradeLocalDevice(sel, firmware, pib);
        }
        }
        return -1;
    }

    // The index, among the module-operation requests of an operation, of its
    // first chunk and of its commit.
    std::pair<int, int> ModuleOperationSteps(const Row& row)
    {
        const size_t block = Block(row.chip, kKey).size();
        if (row.operation == Operation::Upgrade) {
            const auto [firmware, pib] = Files(row.chip);
            const size_t firmwareChunks = Chunks(std::filesystem::file_size(firmware), 1200);
            return {1, static_cast<int>(1 + Chunks(block, 1200) + firmwareChunks)};
        }
        // Reads up to the one that brings no data, the session start, the chunks.
        const int firstWrite = static_cast<int>(Chunks(block, 1200) + 1 + 1);
        return {firstWrite, firstWrite + static_cast<int>(Chunks(block, 1200))};
    }

    plcsim::SimFault Fault(const Row& row, const Hit& hit, uint8_t n)
    {
        const auto [firstWrite, commit] = ModuleOperationSteps(row);
        const int base = hit.from == From::Writes ? firstWrite : hit.from == From::Commit ? commit : 0;
        return {.kind = hit.kind, .mmType = hit.type, .device = DeviceMac(n), .skip = base + hit.index, .count = 1,
                .value = hit.value};
    }
};

} // namespace

TEST_F(StrayConfirmEndToEndTest, ADuplicatedOrLateConfirmNeverCorruptsTheBlock)
{
    // One adapter per row, and one that runs each row's operation fault-free.
    std::map<std::pair<int32_t, Operation>, uint8_t> references;
    uint8_t n = 1;
    for (const Row& row : kRows) {
        AddDevice(n++, row.chip);
        if (references.emplace(std::make_pair(row.chip, row.operation), 0).second) {
            references[{row.chip, row.operation}] = static_cast<uint8_t>(100 + references.size());
            AddDevice(references[{row.chip, row.operation}], row.chip);
        }
    }
    Start(kKeyWindow, kChunkWindow);
    const auto state = [&](uint8_t device) {
        return Sim(device, [](plcsim::SimDevice& d) { return std::make_pair(d.Pib(), d.Firmware()); });
    };
    std::map<std::pair<int32_t, Operation>, std::pair<plcsim::Bytes, plcsim::Bytes>> faultFree;
    for (const auto& [key, device] : references) {
        ASSERT_EQ(Run(key.second, Select(device, key.first)), MME_OK);
        faultFree[key] = state(device);
        ASSERT_NE(faultFree[key].first, Block(key.first, kKey));
    }

    n = 1;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        const uint8_t device = n++;
        const auto sel = Select(device, row.chip);
        for (const Hit& hit : row.hits) {
            m_runner.AddFault(Fault(row, hit, device));
            if (row.then == Then::ReadKey) {
                // The key read is the next request of the type: its confirm comes slow.
                m_runner.AddFault(Fault(row, {Delay, hit.type, hit.from, hit.index + 1, kSlowMs}, device));
            }
        }
        const auto& faultFreeState = faultFree[std::make_pair(row.chip, row.operation)];
        const auto before = state(device);
        const int result = Run(row.operation, sel);
        EXPECT_EQ(result, row.result);
        if (result == MME_OK) {
            EXPECT_EQ(state(device), faultFreeState);
        } else {
            EXPECT_EQ(state(device), before);
        }

        switch (row.then) {
        case Then::Nothing:
            break;
        case Then::ReadKey: {
            std::array<uint8_t, 16> key{};
            EXPECT_EQ(m_facade->GetNetworkName(sel, key), MME_OK);
            EXPECT_EQ(key, kKey);
            break;
        }
        case Then::Again:
            EXPECT_EQ(Run(row.operation, sel), MME_OK);
            EXPECT_EQ(state(device), faultFreeState);
            break;
        }
    }
}
