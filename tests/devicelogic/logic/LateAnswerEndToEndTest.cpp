// Answers that simulated adapters send after their window, met through the
// facade calls of the main program: a late read, commit, key or factory-
// defaults answer meets a later request of the same kind, which it cannot be
// told apart from by its bytes. Each case runs its steps on one adapter and
// judges every step against a fault-free twin from the same start: a refused
// step never gives 0, a key read that gives 0 reports the adapter's key, and
// a step that gives 0 leaves the state the twin's run of it leaves. Once the
// late answers are in, the adapter works as a fresh one.
#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "SimPib.h"
#include "SimRunner.h"
#include "FacadeEndToEndTest.h"
#include "devicelogic/comm/families/ChipTraits.h"
#include "devicelogic/comm/frames/MMEFrame.h"
#include "devicelogic/comm/frames/MMEResult.h"
#include "fixtures/images/NvmImageBuilder.h"

using namespace std::chrono_literals;
namespace fx = halvex::test;

namespace {

// A key read or a key set waits 1000 ms, every chunk and commit 1500 ms.
constexpr auto kShort = 1000ms;
constexpr auto kLong = 1500ms;
// A commit, key or factory defaults make the adapter silent this long.
constexpr auto kReboot = 100ms;
// A read answer this late misses its own window and a key set's after it,
// and comes within the window of the read after that. The other answers
// come while the next request of their kind waits, about halfway through
// its window, so that a step that must time out does so by a wide margin
// however slowly the machine runs.
constexpr uint32_t kLateRead = 2800;
constexpr uint32_t kLateShort = 1700;
constexpr uint32_t kLateLong = 2300;

const plcsim::Key kKey{0x4C, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xB5};
const PibAddress kGroup{239, 255, 255, 250};
const PibAddress kOtherGroup{239, 255, 255, 251};

plcsim::Mac DeviceMac(uint8_t n) { return {0x00, 0xB0, 0x52, 0x00, 0x41, n}; }
plcsim::Mac TwinMac(uint8_t n) { return {0x00, 0xB0, 0x52, 0x00, 0x42, n}; }

enum class Op {
    KeyRead,         // "Get Local NMK"
    SetKey,          // "Set Local NMK" with a name of the step's own
    Multicast,       // "Set Multicast Address": the block read, patched and written back
    FactoryDefaults,
};

// A fault on the step's first request of a type to the case's adapter.
struct Fault {
    plcsim::FaultKind kind;
    uint16_t type;
    uint32_t value;
};

struct Step {
    Op op;
    std::vector<Fault> faults;
    std::optional<int> result{}; // where the outcome does not hang on timing
    bool refused = false;      // its request is refused: it never gives 0
};

struct Case {
    const char* name;
    int32_t chip;
    std::vector<Step> steps;
};

using enum plcsim::FaultKind;
using mme::MMTYPE_COMMIT_MODULE_REQ;
using mme::MMTYPE_FACTORY_DEFAULTS_REQ;
using mme::MMTYPE_MODULE_OPERATION_REQ;
using mme::MMTYPE_READ_MODULE_REQ;
using mme::MMTYPE_SET_KEY_REQ;

const Case kCases[] = {
    {"module-operation key read late, a key set, the key read again", CHIP_CALDRA,
     {{Op::KeyRead, {{Delay, MMTYPE_MODULE_OPERATION_REQ, kLateRead}}, MME_TIMEOUT},
      {Op::SetKey, {}},
      {Op::KeyRead, {}}}},
    {"read-module key read late, a key set, the block patched and written back", CHIP_BRIVO_ID,
     {{Op::KeyRead, {{Delay, MMTYPE_READ_MODULE_REQ, kLateRead}}, MME_TIMEOUT},
      {Op::SetKey, {}},
      {Op::Multicast, {}}}},
    {"write-module commit late, the next commit refused", CHIP_DENMOR,
     {{Op::Multicast, {{Delay, MMTYPE_COMMIT_MODULE_REQ, kLateLong}}, MME_TIMEOUT},
      {Op::Multicast, {{Status, MMTYPE_COMMIT_MODULE_REQ, 1}}, std::nullopt, true},
      {Op::KeyRead, {}}}},
    {"key set late, the next key set refused (module operation)", CHIP_ETTRIN,
     {{Op::SetKey, {{Delay, MMTYPE_SET_KEY_REQ, kLateShort}}, MME_TIMEOUT},
      {Op::SetKey, {{Status, MMTYPE_SET_KEY_REQ, 1}}, std::nullopt, true},
      {Op::KeyRead, {}}}},
    {"key set late, the next key set refused (read module)", CHIP_OSKEL,
     {{Op::SetKey, {{Delay, MMTYPE_SET_KEY_REQ, kLateShort}}, MME_TIMEOUT},
      {Op::SetKey, {{Status, MMTYPE_SET_KEY_REQ, 1}}, std::nullopt, true},
      {Op::KeyRead, {}}}},
    {"factory defaults late, the next refused", CHIP_GORSK,
     {{Op::SetKey, {}, MME_OK},
      {Op::FactoryDefaults, {{Delay, MMTYPE_FACTORY_DEFAULTS_REQ, kLateShort}}, MME_TIMEOUT},
      {Op::FactoryDefaults, {{Status, MMTYPE_FACTORY_DEFAULTS_REQ, 1}}, std::nullopt, true},
      {Op::KeyRead, {}}}},
};

// The block an adapter of the chip starts with, holding kKey.
plcsim::Bytes Block(int32_t chip)
{
    const auto traits = plcsim::TraitsOf(chip);
    if (traits.pibForm == plcsim::PibForm::Nvm) {
        return fx::MakeNvmImageHoldingKey(traits.pibLength, kKey);
    }
    plcsim::Bytes pib = chip == CHIP_OSKEL ? fx::MakeOskelPib() : fx::MakeBrivoPib();
    EXPECT_TRUE(plcsim::SetPibNmk(plcsim::PibForm::Plain, pib, kKey));
    return pib;
}

// What an adapter holds: its parameter block and its key.
using State = std::pair<plcsim::Bytes, plcsim::Key>;

class LateAnswerEndToEndTest : public logictest::FacadeEndToEndTest {
protected:
    void AddDevice(const plcsim::Mac& mac, int32_t chip)
    {
        plcsim::SimDeviceConfig c;
        c.port = PeerPort();
        c.mac = mac;
        c.chipId = chip;
        c.version = "LATE";
        c.pib = Block(chip);
        c.nmk = kKey;
        c.rebootTime = kReboot;
        m_runner.AddDevice(c);
    }

    State StateOf(const plcsim::Mac& mac)
    {
        return OnDevice(mac, [](plcsim::SimDevice& d) { return State{d.Pib(), d.Nmk()}; });
    }

    // The step's operation; a key read puts the key it reports in `key`.
    int Run(Op op, const sDeviceSelection& sel, int step, const PibAddress& group, std::array<uint8_t, 16>& key)
    {
        switch (op) {
        case Op::KeyRead:
            return m_facade->GetNetworkName(sel, key);
        case Op::SetKey:
            return m_facade->SetLocalNMK(sel, "Late network " + std::to_string(step));
        case Op::Multicast:
            return m_facade->SetMulticastAddress(sel, {&group, 1});
        case Op::FactoryDefaults:
            return m_facade->FactoryDefaults(sel);
        }
        return -1;
    }

    // The twin, put in `before`, runs the step fault-free: the state it leaves.
    State TwinRun(const plcsim::Mac& twin, int32_t chip, const State& before, Op op, int step, const PibAddress& group)
    {
        OnDevice(twin, [&](plcsim::SimDevice& d) { d.Restore(before.second, before.first); });
        std::array<uint8_t, 16> key{};
        EXPECT_EQ(Run(op, SelectOn(twin, chip), step, group, key), MME_OK) << "the twin's run";
        std::this_thread::sleep_for(kReboot * 2);
        return StateOf(twin);
    }

    // One step on the adapter, judged; the first failed expectation names it.
    void Judge(const Case& c, uint8_t n, const Step& expected, int step, const PibAddress& group)
    {
        const Op op = expected.op;
        const plcsim::Mac device = DeviceMac(n);
        const auto sel = SelectOn(device, c.chip);
        const State before = StateOf(device);
        std::array<uint8_t, 16> key{};
        const int result = Run(op, sel, step, group, key);
        std::this_thread::sleep_for(kReboot * 2);
        if (expected.result) {
            EXPECT_EQ(result, *expected.result);
        }
        if (expected.refused) {
            EXPECT_NE(result, MME_OK) << "a refused step gave 0";
        }
        if (result != MME_OK) {
            return;
        }
        const State after = StateOf(device);
        if (op == Op::KeyRead) {
            EXPECT_TRUE(std::equal(key.begin(), key.end(), after.second.begin())) << "a key other than the adapter's";
            EXPECT_TRUE(after == before);
            return;
        }
        EXPECT_TRUE(after == TwinRun(TwinMac(n), c.chip, before, op, step, group))
            << "a state the fault-free twin does not leave";
    }
};

} // namespace

TEST_F(LateAnswerEndToEndTest, ALateAnswerNeverAnswersALaterRequest)
{
    uint8_t n = 1;
    for (const Case& c : kCases) {
        AddDevice(DeviceMac(n), c.chip);
        AddDevice(TwinMac(n), c.chip);
        ++n;
    }
    Start(kShort, kLong);

    n = 1;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const plcsim::Mac device = DeviceMac(n);
        auto answersIn = std::chrono::steady_clock::now();
        int step = 0;
        for (const Step& s : c.steps) {
            SCOPED_TRACE("step " + std::to_string(++step));
            uint32_t late = 0;
            for (const Fault& f : s.faults) {
                m_runner.AddFault({.kind = f.kind, .mmType = f.type, .device = device, .count = 1, .value = f.value});
                late = f.kind == Delay ? std::max(late, f.value) : late;
            }
            Judge(c, n, s, step, kGroup);
            // The late answer went out before the step ended.
            answersIn = std::max(answersIn, std::chrono::steady_clock::now() + std::chrono::milliseconds(late));
        }
        // Once every late answer is in, the adapter works as a fresh one.
        std::this_thread::sleep_until(answersIn);
        m_runner.ClearFaults();
        SCOPED_TRACE("once the answers are in");
        Judge(c, n, {Op::KeyRead, {}, MME_OK}, ++step, kGroup);
        Judge(c, n, {Op::Multicast, {}, MME_OK}, ++step, kOtherGroup);
        ++n;
    }
}
