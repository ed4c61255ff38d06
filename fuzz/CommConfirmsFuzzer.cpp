// Confirms from the wire: frames through the fragment store, then whole or
// joined frames through a confirm parser of one device family (station
// entries, version rules, transfer and status confirms, the PIB key of the main
// application's variants).
//
// Input: a family, the profile, then frames (a u16 length and the bytes,
// at most 1520), each with a time step, a parser choice and its arguments.
// Oracles: the store holds at most its capacity and joins only fragments
// of one sender; a parser copies only what the frame holds, never more stations
// than whole entries fit it, and writes read data only inside the caller's
// buffer (the sanitizers watch the exact-size buffers). A transfer that runs
// across the frames as the engine runs it (the family builds each step's
// request, and a frame is parsed only when the family finds it answers that
// request) moves on, or changes its buffer, only on a frame that echoes the
// request as the frame layouts say, and a read never runs past its block.

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <vector>

#include "common/FuzzInput.h"
#include "devicelogic/comm/families/CDeviceBrivo_ZEM.h"
#include "devicelogic/comm/families/CDeviceCaldra_ZEM.h"
#include "devicelogic/comm/families/CDeviceEttrin_ZEM.h"
#include "devicelogic/comm/families/CDeviceFamilyMap.h"
#include "devicelogic/comm/engine/CFragmentStore.h"
#include "devicelogic/comm/frames/StationEntries.h"
#include "devicelogic/comm/families/VersionRules.h"
#include "devicelogic/imagecore/ByteOrder.h"

namespace {

using fuzz::FuzzInput;

constexpr size_t kVersionText = 23;
constexpr std::array kFamilies{ChipFamily::Oskel, ChipFamily::Brivo, ChipFamily::Denmor, ChipFamily::Caldra,
                               ChipFamily::Fanwe, ChipFamily::Gorsk, ChipFamily::Ettrin};
constexpr std::array kOperations{MME_OP_START_ALL, MME_OP_WRITE_PIB, MME_OP_WRITE_FIRMWARE, MME_OP_COMMIT,
                                 MME_OP_START_PIB, MME_OP_READ_PIB, MME_OP_COMMIT_PIB};

void ParseVersion(const CDeviceOskel& family, std::span<const uint8_t> frame)
{
    sDeviceInfo info;
    if (family.ParseGetVersionConfirm(frame, info) != MME_OK) {
        return;
    }
    const size_t held = frame.size() > kVersionText ? frame.size() - kVersionText : 0;
    FUZZ_CHECK(info.versionLength >= 0 && static_cast<size_t>(info.versionLength) <= std::min<size_t>(held, 255),
               "version text longer than the frame holds");
    const auto* text = reinterpret_cast<const uint8_t*>(info.version);
    FUZZ_CHECK(std::equal(text, text + info.versionLength, frame.begin() + kVersionText),
               "version text differs from the frame");
    for (const auto rule : {mme::VersionRuleKind::Oskel, mme::VersionRuleKind::Brivo, mme::VersionRuleKind::Caldra,
                            mme::VersionRuleKind::Ettrin}) {
        (void)mme::ChipIdFromVersionConfirm(frame, rule);
    }
}

// Station lists may page: the record carries over from frame to frame.
void ParseStations(const CDeviceOskel& family, std::span<const uint8_t> frame, bool networkInfo, sNetworkInfo& info)
{
    const size_t before = info.stations.size();
    uint8_t next = 0;
    const int result = networkInfo ? family.ParseNetworkInfoConfirm(frame, info)
                                   : family.ParseStationListConfirm(frame, info, next);
    const size_t added = info.stations.size() - before;
    FUZZ_CHECK(added <= frame.size() / mme::kStationEntryV0, "more stations than whole entries in the frame");
    FUZZ_CHECK(result == MME_OK || result == MME_FAIL || added == 0, "a refused confirm added stations");
    if (info.stations.size() > 4096) {
        info = sNetworkInfo{};
    }
}

// Transfer confirms: the read data must land inside the caller's buffer,
// which is exactly readCapacity bytes long.
void ParseTransfer(const CDeviceOskel& family, std::span<const uint8_t> frame, FuzzInput& in, int which)
{
    std::vector<uint8_t> buffer(in.Below(0x8000));
    sMMEParams params;
    params.operation = kOperations[in.Below(kOperations.size())];
    params.readBuffer = buffer.empty() && in.Bool() ? nullptr : buffer.data();
    params.readCapacity = static_cast<uint32_t>(buffer.size());
    params.readOffset = in.Below(params.readCapacity + 2);
    params.readTotal = in.Below(params.readCapacity + 2);
    params.pibLength = in.U16();
    params.firmwareLength = in.U32() & 0xFFFFF;
    params.chunkProgress = in.Below(params.pibLength + 2);
    params.moduleOffset = in.U16();
    const uint32_t total = in.U32() & 0xFFFFF;
    const sMMEParams before = params;
    switch (which) {
    case 0: {
        const int result = family.ParseReadModuleConfirm(frame, params, total);
        if (params.readOffset != before.readOffset) {
            FUZZ_CHECK(params.readOffset <= params.readCapacity, "read offset past the buffer");
            FUZZ_CHECK(result == MME_OK || result == MME_MORE, "read data taken on a failure");
        }
        break;
    }
    case 1: {
        const int result = family.ParseWriteConfirm(frame, params);
        if (params.readTotal != before.readTotal) {
            FUZZ_CHECK(params.readTotal <= params.readCapacity, "read total past the buffer");
            FUZZ_CHECK(result == MME_MORE, "read data taken on a failure");
        }
        if (family.GetTransferPath() == TransferPath::WriteModule && params.chunkProgress != before.chunkProgress) {
            const uint32_t length =
                params.operation == MME_OP_WRITE_FIRMWARE ? params.firmwareLength : params.pibLength;
            FUZZ_CHECK(params.chunkProgress <= length, "write progress past the image");
        }
        break;
    }
    case 2:
        (void)family.ParseCommitConfirm(frame);
        break;
    case 3: {
        constexpr std::array<uint16_t, 3> kStatusConfirms{mme::MMTYPE_RESET_REQ + 1,
                                                          mme::MMTYPE_FACTORY_DEFAULTS_REQ + 1,
                                                          mme::MMTYPE_SET_PROPERTY_REQ + 1};
        const uint16_t type = kStatusConfirms[in.Below(kStatusConfirms.size())];
        const int result = family.ParseStatusConfirm(frame, type);
        FUZZ_CHECK(result == MME_WRONG_CONFIRM || (frame.size() > 20 && result == frame[20]),
                   "a status confirm's result is not its status byte");
        FUZZ_CHECK(result != MME_OK || frame.size() > 20, "success read from a confirm without a status");
        break;
    }
    default:
        (void)family.ParseSetKeyConfirm(frame);
        break;
    }
}

// Whether `confirm` repeats what `request` asked, read from the frame
// layouts. Read module: module 24, length sent u16 26 (no more than asked at
// 22), offset u32 28, all two bytes further on in version 1. Write module:
// module 21, count u16 23, offset u32 25. Module operation: the request's
// byte n at n + 4, so the operation u16 at 29; a chunk's session u32 37,
// module u16 42 and offset u32 48; a read's module u16 37, length sent u16
// 41 (no more than asked at 37) and offset u32 43.
bool EchoesPerLayout(std::span<const uint8_t> request, std::span<const uint8_t> confirm)
{
    using halvex::LoadLeN;
    const auto has = [&](size_t end) { return confirm.size() >= end; };
    // The confirm's field at `c` against the request's at `q`, `width` bytes.
    const auto same = [&](size_t c, size_t q, size_t width) {
        return LoadLeN(&confirm[c], width) == LoadLeN(&request[q], width);
    };
    const auto noMore = [&](size_t c, size_t q) { return LoadLeN(&confirm[c], 2) <= LoadLeN(&request[q], 2); };
    switch (LoadLeN(&request[mme::kOffMmType], 2)) {
    case mme::MMTYPE_READ_MODULE_REQ: {
        const size_t body = has(mme::kOffMmv + 1) && confirm[mme::kOffMmv] != 0 ? mme::kBodyV1 : mme::kBodyV0;
        return has(body + 12) && same(body + 4, 20, 1) && same(body + 8, 24, 4) && noMore(body + 6, 22);
    }
    case mme::MMTYPE_WRITE_MODULE_REQ:
        return has(29) && same(21, 20, 1) && same(25, 24, 4) && same(23, 22, 2);
    case mme::MMTYPE_MODULE_OPERATION_REQ:
        if (!has(31) || !same(29, 25, 2)) {
            return false;
        }
        if (LoadLeN(&request[25], 2) == 0x00) {
            return has(47) && same(37, 33, 2) && same(43, 39, 4) && noMore(41, 37);
        }
        return has(52) && same(37, 33, 4) && same(42, 38, 2) && same(48, 44, 4);
    default:
        return false;
    }
}

// A read or write transfer that the input's frames answer, kept from frame
// to frame as the engine keeps it.
struct Transfer {
    bool started = false;
    bool write = false;
    uint32_t total = 0;          // a read-module read's block length
    std::vector<uint8_t> buffer; // exactly readCapacity bytes
    std::vector<uint8_t> image;  // what a write sends
    sMMEParams params;
};

void StartTransfer(const CDeviceOskel& family, FuzzInput& in, Transfer& t)
{
    t = Transfer{};
    t.started = true;
    t.write = in.Bool();
    t.buffer.resize(in.Below(0x8000));
    t.total = in.U16();
    const uint32_t position = in.U16();
    t.image.resize(in.U16());
    const bool firmware = in.Bool();
    sMMEParams& p = t.params;
    p.session = static_cast<int32_t>(in.U32() & 0x7FFFFFFF);
    p.readBuffer = t.buffer.data();
    p.readCapacity = static_cast<uint32_t>(t.buffer.size());
    p.readOffset = std::min(position, t.total);
    p.readTotal = std::min(position, p.readCapacity);
    p.operation = !t.write ? MME_OP_READ_PIB : firmware ? MME_OP_WRITE_FIRMWARE : MME_OP_WRITE_PIB;
    (firmware ? p.firmwareImage : p.pibImage) = t.image.data();
    (firmware ? p.firmwareLength : p.pibLength) = static_cast<uint32_t>(t.image.size());
    const uint32_t written = std::min(position, static_cast<uint32_t>(t.image.size()));
    (family.GetTransferPath() == TransferPath::WriteModule ? p.chunkProgress : p.moduleOffset) = written;
}

// One step of the transfer: its request, and the frame taken only when it answers.
void AnswerTransfer(const CDeviceOskel& family, std::span<const uint8_t> frame, FuzzInput& in, Transfer& t)
{
    if (!t.started || in.Bool()) {
        StartTransfer(family, in, t);
    }
    sMMEParams& p = t.params;
    const bool readModule = !t.write && family.GetTransferPath() == TransferPath::WriteModule;
    MMEFrameBuffer request;
    const int built = readModule ? family.BuildReadModuleRequest(p, t.total, request) : family.BuildWriteRequest(p, request);
    if (built != MME_OK || request.size() < mme::kBodyV0) {
        return;
    }
    const sMMEParams before = p;
    const std::vector<uint8_t> held = t.buffer;
    if (family.AnswersRequest(request, frame)) {
        (void)(readModule ? family.ParseReadModuleConfirm(frame, p, t.total) : family.ParseWriteConfirm(frame, p));
    }
    const bool moved = p.readOffset != before.readOffset || p.readTotal != before.readTotal ||
                       p.moduleOffset != before.moduleOffset || p.chunkProgress != before.chunkProgress ||
                       t.buffer != held;
    FUZZ_CHECK(!moved || EchoesPerLayout(request, frame), "a confirm that does not echo its request moved the transfer");
    FUZZ_CHECK(!readModule || p.readOffset <= t.total, "a read past its block's length");
}

// The main application's key read: the confirm's first PIB chunk through
// the family's parameter-block manager.
void ParseKey(std::span<const uint8_t> frame, FuzzInput& in)
{
    static const CDeviceOskel_ZEM oskel;
    static const CDeviceBrivo_ZEM brivo;
    static const CDeviceCaldra_ZEM caldra;
    static const CDeviceEttrin_ZEM ettrin;
    const std::array<const CDeviceOskel_ZEM*, 4> variants{&oskel, &brivo, &caldra, &ettrin};
    std::array<uint8_t, 16> nmk{};
    nmk.fill(0xA5);
    const int result = variants[in.Below(variants.size())]->GetNMKFromPIB(frame, nmk);
    FUZZ_CHECK(result == MME_OK || std::all_of(nmk.begin(), nmk.end(), [](uint8_t b) { return b == 0xA5; }),
               "key written on a failure");
}

void Parse(const CDeviceOskel& family, std::span<const uint8_t> frame, FuzzInput& in, sNetworkInfo& info,
           Transfer& transfer)
{
    switch (in.U8() % 10) {
    case 0:
        ParseVersion(family, frame);
        break;
    case 1:
        ParseStations(family, frame, false, info);
        break;
    case 2:
        ParseStations(family, frame, true, info);
        break;
    case 3:
    case 4:
    case 5:
    case 6:
        ParseTransfer(family, frame, in, in.U8() % 5);
        break;
    case 7:
        ParseKey(frame, in);
        break;
    case 9:
        AnswerTransfer(family, frame, in, transfer);
        break;
    default: {
        const auto header = family.ParseMMEHeader(frame);
        FUZZ_CHECK(!header || frame.size() >= mme::kHeaderLength, "header read from a short frame");
        std::vector<sRemoteDeviceInfo> stations;
        const size_t offset = in.U16();
        const size_t count = in.U8();
        const size_t v0 = mme::AppendStationsV0(frame, offset, count, in.Bool(), stations);
        const size_t v1 = mme::AppendStationsV1(frame, offset, count, in.Bool(), stations);
        FUZZ_CHECK(v0 <= count && v1 <= count && stations.size() == v0 + v1, "station count differs from entries");
        FUZZ_CHECK(v0 == 0 || offset + v0 * mme::kStationEntryV0 <= frame.size(), "a station entry past the frame");
        FUZZ_CHECK(v1 == 0 || offset + v1 * mme::kStationEntryV1 <= frame.size(), "a station entry past the frame");
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const ChipFamily kind = kFamilies[in.Below(kFamilies.size())];
    const auto family = CDeviceFamilyMap::MakeFamily(kind, in.Bool() ? CommProfile::TestRunner : CommProfile::Main);
    CFragmentStore store;
    auto now = CFragmentStore::Clock::time_point{};
    sNetworkInfo info;
    Transfer transfer;
    while (!in.Empty()) {
        // Frames of up to 1520 bytes: no longer one leaves the pipe's frame message.
        const auto frame = in.Sized(mme::kMaxFrameLength);
        now += std::chrono::milliseconds(in.U8() * 16);
        auto stored = store.Store(frame, now);
        FUZZ_CHECK(store.Size() <= CFragmentStore::kMaxEntries, "fragment store beyond its capacity");
        switch (stored.outcome) {
        case CFragmentStore::Outcome::NotFragment:
            Parse(*family, frame, in, info, transfer);
            break;
        case CFragmentStore::Outcome::Complete:
            FUZZ_CHECK(stored.joined.size() >= mme::kBodyV1 && stored.joined.size() <= 16 * mme::kMaxFrameLength,
                       "joined message of an impossible length");
            FUZZ_CHECK(std::equal(frame.begin() + mme::kOffSource, frame.begin() + mme::kOffEtherType,
                                  stored.joined.begin() + mme::kOffSource),
                       "joined message from another sender");
            Parse(*family, stored.joined, in, info, transfer);
            break;
        case CFragmentStore::Outcome::Stored:
        case CFragmentStore::Outcome::Dropped:
            break;
        }
    }
    return 0;
}
