// Confirms as the transaction engine receives them: a device behind a fake
// device-server link answers each request of an operation (station list
// pages, parameter-block reads, transfers, keys, versions) with frames from
// the input, whole, fragmented or malformed, and the link also delivers
// unsolicited messages. The engine's own receive path does the rest:
// message parsing, fragment store, waiters and the families' parsers.
//
// Input: up to 6 operations, each a choice, a chip, its arguments, and for
// every request the device gets: a u8 answer count and the answers (a kind
// and its bytes).
// Oracles: every operation ends; no transaction leaves its waiter behind;
// the fragment store stays within its capacity; a read block's length lies
// inside its buffer; station lists grow only by what the answers held.

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/FuzzInput.h"
#include "common/NvmRecipe.h"
#include "devicelogic/comm/engine/CDeviceMMEManager.h"
#include "devicelogic/comm/engine/CDeviceMMEManager_ZEM.h"
#include "devicelogic/comm/FakeServerLink.h"

namespace {

using namespace std::chrono_literals;
using fuzz::FuzzInput;
using Bytes = std::vector<uint8_t>;

const ipc::MacBytes kNic{0x00, 0x11, 0x11, 0x11, 0x11, 0x00};
const ipc::MacBytes kIssued{0x02, 0x22, 0x22, 0x22, 0x22, 0x00};
const ipc::MacBytes kDevice{0x00, 0xB0, 0x52, 0x00, 0x00, 0x42};
constexpr std::array<DeviceChipId, 8> kChips{3, 0x5E00, 0x0F002B46, 0x2C97FC, 0x2A63DC, 0x2E350F, CHIP_DEFAULT, 0x1234};
constexpr size_t kFragmentHeader = 19;

// A confirm to the request: the request's addresses swapped (a broadcast or
// local-device request is answered by the device), its version, type + 1,
// then the input's body.
Bytes Answer(std::span<const uint8_t> request, std::span<const uint8_t> body)
{
    Bytes f(mme::kHeaderLength, 0);
    std::copy_n(request.begin() + mme::kOffSource, 6, f.begin());
    const _MacAddress to = mme::MacAt(request, mme::kOffDest);
    const bool anyone = mme::IsBroadcastMac(to) || mme::IsLocalDeviceMac(to);
    const std::span<const uint8_t> from = anyone ? std::span<const uint8_t>(kDevice) : request.subspan(mme::kOffDest, 6);
    std::copy_n(from.begin(), 6, f.begin() + mme::kOffSource);
    f[mme::kOffEtherType] = 0x88;
    f[mme::kOffEtherType + 1] = 0xE1;
    f[mme::kOffMmv] = request[mme::kOffMmv];
    const uint16_t type = static_cast<uint16_t>((request[mme::kOffMmType] | (request[mme::kOffMmType + 1] << 8)) + 1);
    f[mme::kOffMmType] = static_cast<uint8_t>(type);
    f[mme::kOffMmType + 1] = static_cast<uint8_t>(type >> 8);
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

// The confirm in `count` version-1 fragments: byte 17 the last fragment's
// number (high nibble) and this one's (low), byte 18 the sequence number;
// every later fragment repeats the first 19 bytes.
std::vector<Bytes> Fragments(const Bytes& whole, uint32_t count, uint8_t sequence)
{
    std::vector<Bytes> parts;
    if (whole.size() <= kFragmentHeader) {
        return parts;
    }
    const size_t payload = whole.size() - kFragmentHeader;
    const size_t step = (payload + count - 1) / count;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t from = kFragmentHeader + i * step;
        if (from >= whole.size()) {
            break;
        }
        Bytes part(whole.begin(), whole.begin() + kFragmentHeader);
        part[mme::kOffMmv] = 1;
        part[17] = static_cast<uint8_t>(((count - 1) << 4) | i);
        part[18] = sequence;
        part.insert(part.end(), whole.begin() + from, whole.begin() + std::min(whole.size(), from + step));
        parts.push_back(std::move(part));
    }
    return parts;
}

// A device answering each request with what the input says.
struct Device {
    explicit Device(FuzzInput& input) : in(input) {}

    void OnRequest(commtest::FakeServerLink& link, std::span<const uint8_t> request)
    {
        if (request.size() < mme::kHeaderLength) {
            return;
        }
        const uint32_t answers = in.U8() % 4;
        for (uint32_t a = 0; a < answers && !in.Empty(); ++a) {
            switch (in.U8() % 4) {
            case 0: { // a frame as the input has it
                const auto frame = in.Sized(mme::kMaxFrameLength);
                if (frame.size() >= 6) {
                    link.DeliverFrame(kNic, frame);
                }
                break;
            }
            case 1: {
                const Bytes frame = Answer(request, in.Sized(mme::kMaxFrameLength - mme::kHeaderLength));
                link.DeliverFrame(kNic, frame);
                break;
            }
            case 2: {
                const Bytes whole = Answer(request, in.Sized(4000));
                const uint32_t count = 1 + in.U8() % 16;
                auto parts = Fragments(whole, count, in.U8());
                if (in.Bool() && parts.size() > 1) {
                    std::swap(parts.front(), parts.back());
                }
                for (const Bytes& part : parts) {
                    if (part.size() <= mme::kMaxFrameLength) {
                        link.DeliverFrame(kNic, part);
                    }
                }
                break;
            }
            default: // any message of the pipe
                link.Deliver(in.Sized(ipc::kMaxMessageSize));
                break;
            }
        }
        ++requests;
    }

    FuzzInput& in;
    size_t requests = 0;
};

// Fragments a cut answer leaves behind expire this soon, so none outlives
// its input; an input's own fragments arrive within microseconds.
constexpr auto kFragmentTimeout = 5ms;

// One engine per profile for the whole run: a new engine per input would
// start a thread per input, which the sanitizers make slow.
struct Engine {
    explicit Engine(CommProfile profile) : engine(Link(link), commtest::FreeInitLock, Timings(profile))
    {
        FUZZ_CHECK(engine.InitializeDeviceServer() == MME_OK, "the fake server's handshake failed");
    }
    // Windows of a millisecond or two: answers arrive inside the send, so only
    // a request the input leaves unanswered waits.
    static CommTimings Timings(CommProfile profile)
    {
        CommTimings timings;
        timings.transactionBound = 2ms;
        timings.replyWait = 200ms;
        timings.timerTick = 50ms;
        timings.shortWindow = 1ms;
        timings.longWindow = 1ms;
        timings.fragmentTimeout = kFragmentTimeout;
        timings.profile = profile;
        return timings;
    }
    // The device server's side of the pipe, with one interface.
    static commtest::FakeServerLink& Link(commtest::FakeServerLink& link)
    {
        link.nics = {commtest::Nic(kNic, kIssued, "veth0")};
        link.recordSent = false;
        return link;
    }
    commtest::FakeServerLink link;
    CDeviceMMEManager engine;
    CDeviceMMEManager_ZEM zem{engine};
};

Engine& EngineFor(CommProfile profile)
{
    static Engine main(CommProfile::Main);
    static Engine testRunner(CommProfile::TestRunner);
    return profile == CommProfile::Main ? main : testRunner;
}

sDeviceSelection Selection(FuzzInput& in)
{
    sDeviceSelection s;
    s.nicMac = _MacAddress(std::span<const uint8_t, 6>(kNic));
    s.deviceMac = _MacAddress(std::span<const uint8_t, 6>(kDevice));
    s.deviceId = kChips[in.Below(kChips.size())];
    return s;
}

void Operate(CDeviceMMEManager& engine, CDeviceMMEManager_ZEM& zem, commtest::FakeServerLink& link, Device& device,
             FuzzInput& in)
{
    const uint8_t choice = in.U8() % 10;
    const sDeviceSelection selection = Selection(in);
    const size_t requestsBefore = device.requests;
    switch (choice) {
    case 0:
    case 1: {
        sNetworkInfo info;
        uint8_t start = in.Bool() ? 0 : in.U8();
        const int result = choice == 0 ? engine.GetStationList(selection, start, info)
                                       : engine.GetRemoteDeviceList(selection, info);
        FUZZ_CHECK(info.stations.size() <= 256 * (device.requests - requestsBefore + 1),
                   "more stations than the answers held");
        // A list that pages is refused when a page repeats a station; one
        // confirm of the console runner's form is taken as it is.
        if (result == MME_OK && !(choice == 1 && engine.Timings().profile == CommProfile::TestRunner)) {
            std::set<std::string> macs;
            for (const auto& station : info.stations) {
                FUZZ_CHECK(macs.insert(station.stationMac.ToString()).second, "a station listed twice");
            }
        }
        break;
    }
    case 2: {
        sPIBBuffer pib;
        (void)engine.ReadPIB(selection, pib);
        FUZZ_CHECK(pib.length >= 0 && static_cast<size_t>(pib.length) <= pib.data.size(),
                   "read length outside the block's buffer");
        break;
    }
    case 3: {
        sDeviceInfo info;
        (void)engine.GetDeviceVersion(selection.nicMac, selection.deviceMac, info);
        FUZZ_CHECK(info.versionLength >= 0 && info.versionLength <= 255, "version length out of range");
        break;
    }
    case 4: {
        const auto key = fuzz::ArrayFrom<16>(in);
        (void)engine.SetNMK(selection, key);
        break;
    }
    case 5: {
        sDeviceProperty property;
        (void)(in.Bool() ? engine.ResetDevice(selection)
                         : in.Bool() ? engine.FactoryDefaults(selection) : engine.SetDeviceProperty(selection, property));
        break;
    }
    case 6: {
        // A small image of the chip's form (an NVM chain for module operations,
        // else a plain block), or with the size 0xFF one of the family's block
        // length, the only one a PIB write takes.
        const bool nvm = TransferPathForChip(selection.deviceId) == TransferPath::ModuleOperation;
        const uint8_t size = in.U8();
        const auto whole = static_cast<uint32_t>(std::max(engine.GetDevice(selection.deviceId).GetPIBLength(), 0));
        Bytes image = nvm ? fuzz::FixtureNvmImage(size == 0xFF ? whole : size * 4u)
                          : fuzz::FixturePlainPib(0, 0, size == 0xFF ? whole : 16 + size * 8u);
        sPIBBuffer pib;
        pib.data = image;
        pib.length = static_cast<int32_t>(in.Bool() ? image.size() : in.Below(static_cast<uint32_t>(image.size() + 2)));
        pib.capacity = static_cast<int32_t>(image.size());
        if (in.Bool()) {
            (void)engine.WritePIB(selection, pib, in.U8(), 0);
        } else {
            const Bytes firmware(in.U16() % 3000, 0x5A);
            sMMEParams params;
            params.pibImage = pib.data.data();
            params.pibLength = static_cast<uint32_t>(pib.data.size());
            params.firmwareImage = firmware.data();
            params.firmwareLength = static_cast<uint32_t>(firmware.size());
            (void)engine.UpgradeDevice(selection, params);
        }
        break;
    }
    case 7: {
        std::array<uint8_t, 16> nmk{};
        (void)zem.GetNMKFromPIB(selection, nmk);
        break;
    }
    default:
        // Unsolicited: a message as the device server would pass it, or a
        // version confirm to the standing discovery waiter.
        if (in.Bool()) {
            link.Deliver(in.Sized(ipc::kMaxMessageSize));
        } else {
            const Bytes request = mme::NewFrame(60, mme::MacAt(kIssued, 0), mme::LocalDeviceMac(), 0,
                                                mme::MMTYPE_GET_VERSION_REQ);
            link.DeliverFrame(kNic, Answer(request, in.Sized(600)));
        }
        break;
    }
    FUZZ_CHECK(engine.WaiterCount() <= 1, "a transaction left its waiter behind");
    FUZZ_CHECK(engine.PendingFragments() <= CFragmentStore::kMaxEntries, "fragment store beyond its capacity");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    Engine& e = EngineFor(in.Bool() ? CommProfile::TestRunner : CommProfile::Main);
    // What an earlier input left: devices found, fragments of a cut answer.
    e.engine.ClearLocalDeviceList();
    if (e.engine.PendingFragments() > 0) {
        std::this_thread::sleep_for(kFragmentTimeout);
        e.engine.ExpireFragments();
    }
    Device device(in);
    e.link.device = [&](const ipc::MacBytes&, std::span<const uint8_t> frame) { device.OnRequest(e.link, frame); };
    const uint32_t operations = 1 + in.U8() % 6;
    for (uint32_t i = 0; i < operations && !in.Empty(); ++i) {
        Operate(e.engine, e.zem, e.link, device, in);
    }
    e.link.device = nullptr;
    return 0;
}
