#pragma once
// One accessor call chosen by the input, for the parameter-block targets:
// the field engine over a family's rows (every gate), the common header,
// counted tables with descriptors that fit the block, and the firmware
// check. Families add their hand-written calls beside these.

#include <array>
#include <span>
#include <string>
#include <vector>

#include "common/FuzzInput.h"
#include "devicelogic/imagecore/CPIBAccessorBase.h"
#include "devicelogic/imagecore/PibHeader.h"

namespace fuzz {

// A value near a row's range edges, or any value.
inline uint32_t ValueFor(const halvex::PibField& f, FuzzInput& in)
{
    switch (in.U8() % 4) {
    case 0:
        return f.min + in.U8() % 3 - 1;
    case 1:
        return f.max + in.U8() % 3 - 1;
    case 2:
        return f.min + in.Below(f.max - f.min + 1);
    default:
        return in.U32();
    }
}

// A counted table that fits a block of `length` bytes, as a family would declare one.
inline halvex::PibTable TableFrom(FuzzInput& in, uint32_t length)
{
    static constexpr uint8_t kWidths[] = {1, 2, 4};
    halvex::PibTable t;
    t.name = "fuzz";
    t.countWidth = kWidths[in.U8() % 3];
    t.entrySize = 1 + in.U8() % 64;
    t.capacity = 1 + in.U8() % 40;
    t.countOffset = in.Below(length);
    t.firstEntry = in.Below(length);
    if (!halvex::PibTableFits(t, length)) {
        t.countOffset = 0;
        t.firstEntry = t.countWidth;
        t.capacity = std::max<uint32_t>(1, std::min<uint32_t>(t.capacity, (length - t.countWidth) / t.entrySize));
    }
    return t;
}

// One engine or header call; the status it returned.
inline halvex::PIBStatus BaseAccessorOp(halvex::CPIBAccessorBase& acc, FuzzInput& in,
                                        std::span<const std::span<const halvex::PibField>> tables)
{
    using halvex::PIBStatus;
    using halvex::PibGate;
    const auto gate = static_cast<PibGate>(in.U8() % 3);
    switch (in.U8() % 16) {
    case 0:
    case 1:
    case 2:
    case 3: {
        const auto rows = tables[in.Below(static_cast<uint32_t>(tables.size()))];
        const halvex::PibField& f = rows[in.Below(static_cast<uint32_t>(rows.size()))];
        switch (in.U8() % 5) {
        case 0:
            return acc.SetField(f, ValueFor(f, in), gate);
        case 1: {
            uint32_t v = 0;
            return acc.GetField(f, v, gate);
        }
        case 2: {
            // The row's width, mostly; now and then another.
            std::vector<uint8_t> bytes(in.Bool() ? in.U8() : f.width);
            const auto given = in.Bytes(bytes.size());
            std::copy(given.begin(), given.end(), bytes.begin());
            return acc.SetField(f, std::span<const uint8_t>(bytes), gate);
        }
        case 3: {
            std::vector<uint8_t> bytes(in.Bool() ? in.U8() : f.width);
            return acc.GetField(f, std::span<uint8_t>(bytes), gate);
        }
        default:
            return acc.IsFieldSet(f, gate);
        }
    }
    case 4: {
        const auto mac = ArrayFrom<6>(in);
        return in.Bool() ? acc.SetMacAddress(mac) : acc.SetMacAddressCompat(mac);
    }
    case 5: {
        const auto key = ArrayFrom<16>(in);
        const uint32_t level = in.U8() % 3;
        return in.Bool() ? acc.SetNMK(key, level) : acc.SetNMKCompat(key, level);
    }
    case 6:
        return acc.SetNID(ArrayFrom<7>(in));
    case 7: {
        const uint32_t v = in.U8() % 3;
        return acc.SetByte257(v, in.Bool());
    }
    case 8: {
        const bool present = in.Bool();
        const auto mac = ArrayFrom<6>(in);
        return in.Bool() ? acc.SetOptionalMac(present, mac) : acc.SetOptionalMacCompat(present, mac);
    }
    case 9: {
        std::array<uint8_t, 6> mac{};
        std::array<uint8_t, 16> key{};
        std::array<uint8_t, 7> nid{};
        uint32_t v = 0;
        switch (in.U8() % 6) {
        case 0:
            return acc.GetOptionalMac(mac);
        case 1:
            return acc.GetNMKCompat(key);
        case 2:
            return acc.GetNID(nid);
        case 3:
            return acc.GetPIBVersion(v);
        case 4:
            return acc.Validate();
        default:
            return acc.GetMacAddressCompat(mac);
        }
    }
    case 10:
    case 11: {
        const halvex::PibTable t = TableFrom(in, acc.Constants().length);
        std::vector<uint8_t> entry(in.Bool() ? t.entrySize : in.U8());
        const auto given = in.Bytes(entry.size());
        std::copy(given.begin(), given.end(), entry.begin());
        const uint32_t index = in.U8() % 48;
        uint32_t count = 0;
        switch (in.U8() % 6) {
        case 0:
            return acc.TableAdd(t, entry, gate);
        case 1:
            return acc.TableSet(t, index, entry, gate);
        case 2:
            return acc.TableGet(t, index, entry, gate);
        case 3:
            return acc.TableRemove(t, index, gate);
        case 4:
            return acc.TableCount(t, count, gate);
        default:
            return acc.TableClear(t);
        }
    }
    case 12:
        return acc.SetByte244(in.U8() % 6);
    case 13: {
        const auto text = ArrayFrom<64>(in);
        switch (in.U8() % 3) {
        case 0:
            return acc.SetDeviceTextCompat(text);
        case 1:
            return acc.SetProductText(text);
        default:
            return acc.SetNetworkTextCompat(text);
        }
    }
    case 14:
        return acc.SetDAKCompat(ArrayFrom<16>(in));
    default:
        return acc.CheckState();
    }
}

} // namespace fuzz
