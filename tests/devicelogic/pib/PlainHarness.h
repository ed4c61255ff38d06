#pragma once
// The test harness both plain families (Brivo, Oskel) run through: the
// getter records (outputs serialised before and after a call), the getter
// cases built from the list files, and each family's traits, which the
// typed tests take.

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "devicelogic/imagecore/PIBStatus.h"
#include "devicelogic/imagecore/sections/PibFiveByteList.h"
#include "devicelogic/pib/CPIBAccessor_Brivo.h"
#include "devicelogic/pib/CPIBAccessor_Oskel.h"
#include "fixtures/images/PibFieldCheck.h"
#include "fixtures/images/TestSha256.h"
#include "BuiltBlocks.h"

namespace halvex::test::plain {

using Out = std::vector<uint8_t>;

// The outputs of one getter call, serialised before and after the call:
// numbers little-endian, flags as 0/1, places as their offset in the block
// and their size (FF FF FF FF and 0 for none).
struct Rec {
    const uint8_t* base = nullptr;
    Out before;
    Out after;
};

template <class T>
void Ser(const Rec&, Out& o, T v)
    requires std::is_integral_v<T>
{
    if constexpr (std::is_same_v<T, bool>) {
        o.push_back(v ? 1 : 0);
    } else {
        for (size_t i = 0; i < sizeof(T); ++i) {
            o.push_back(static_cast<uint8_t>(static_cast<std::make_unsigned_t<T>>(v) >> (8 * i)));
        }
    }
}

inline void Ser(const Rec& r, Out& o, std::span<const uint8_t> place)
{
    if (place.data() == nullptr) {
        Ser(r, o, 0xFFFFFFFFu);
        Ser(r, o, 0u);
        return;
    }
    Ser(r, o, static_cast<uint32_t>(place.data() - r.base));
    Ser(r, o, static_cast<uint32_t>(place.size()));
}

inline void Ser(const Rec& r, Out& o, std::span<uint8_t> place)
{
    Ser(r, o, std::span<const uint8_t>(place));
}

inline void Ser(const Rec& r, Out& o, std::string_view text)
{
    Ser(r, o, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

inline void Ser(const Rec& r, Out& o, const sFiveByteEntry& e)
{
    Ser(r, o, e.byte0);
    Ser(r, o, e.word1);
    Ser(r, o, e.byte3);
    Ser(r, o, e.byte4);
}

template <class T, size_t N>
void Ser(const Rec& r, Out& o, const std::array<T, N>& a)
{
    for (const T& v : a) {
        Ser(r, o, v);
    }
}

// Outputs start as 0xA5 bytes (flags as true, places as none).
template <class T>
T Mark()
{
    if constexpr (std::is_same_v<T, bool>) {
        return true;
    } else if constexpr (std::is_same_v<T, sFiveByteEntry>) {
        return {0xA5, 0xA5A5, 0xA5, 0xA5};
    } else if constexpr (std::is_same_v<T, std::span<const uint8_t>> || std::is_same_v<T, std::span<uint8_t>> ||
                         std::is_same_v<T, std::string_view>) {
        return {};
    } else {
        T v{};
        std::memset(static_cast<void*>(&v), 0xA5, sizeof(T));
        return v;
    }
}

template <class F, class... T>
PIBStatus Call(Rec& r, F&& f, T&... outs)
{
    r.before.clear();
    (Ser(r, r.before, outs), ...);
    const PIBStatus s = f();
    r.after.clear();
    (Ser(r, r.after, outs), ...);
    return s;
}

inline Out Cat(std::initializer_list<Out> parts)
{
    Out all;
    for (const Out& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

inline Out U8(uint32_t v) { return {static_cast<uint8_t>(v)}; }
inline Out U16(uint32_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
inline Out U32(uint32_t v)
{
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}
inline Out B(bool v) { return {static_cast<uint8_t>(v ? 1 : 0)}; }
inline Out Place(uint32_t offset, uint32_t size) { return Cat({U32(offset), U32(size)}); }
inline Out NoPlace() { return Place(0xFFFFFFFF, 0); }
inline Out Rep(uint8_t v, size_t n) { return Out(n, v); }
inline Out H(const std::string& hex)
{
    Out bytes;
    for (size_t i = 0; i + 1 < hex.size(); ++i) {
        if (hex[i] != ' ') {
            bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
            ++i;
        }
    }
    return bytes;
}
inline Out Terminated(const std::string& text)
{
    Out bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}
inline Out Str(const std::string& text, size_t width)
{
    Out bytes(text.begin(), text.end());
    bytes.resize(width, 0);
    return bytes;
}

// An exactly sized heap copy of the first n bytes: any read or write past
// it is caught by the sanitizers.
inline std::unique_ptr<uint8_t[]> Exact(const std::vector<uint8_t>& bytes, size_t n)
{
    auto copy = std::make_unique<uint8_t[]>(n);
    std::copy_n(bytes.begin(), n, copy.get());
    return copy;
}

// A setter on a marker-filled block: after `prepare` (its writes are the
// starting state) `call` must give `expected` and change only `owned`
// (nothing, for a refusal).
template <class A>
struct SetterCase {
    std::string name;
    std::function<void(std::vector<uint8_t>&)> prepare;
    std::function<PIBStatus(A&)> call;
    PIBStatus expected;
    std::vector<ByteRange> owned;
};

template <class A>
void ExpectSetterCase(A& acc, std::vector<uint8_t>& pib, std::span<const ByteRange> keep, const SetterCase<A>& c)
{
    SCOPED_TRACE(c.name);
    FillMarker(pib, keep);
    if (c.prepare) {
        c.prepare(pib);
    }
    const std::vector<uint8_t> before = pib;
    EXPECT_EQ(c.call(acc), c.expected);
    int reported = 0;
    for (size_t i = 0; i < pib.size() && reported < 4; ++i) {
        const bool mine = std::any_of(c.owned.begin(), c.owned.end(), [i](const ByteRange& r) {
            return i >= r.offset && i < r.offset + r.width;
        });
        if (before[i] != pib[i] && !mine) {
            ADD_FAILURE() << "byte " << i << " changed";
            ++reported;
        }
    }
}

// Preparations: one byte set.
inline auto Byte(uint32_t at, uint8_t v)
{
    return [at, v](std::vector<uint8_t>& b) { b[at] = v; };
}

// Bytes of a default block written by hand from the layout tables.
struct Golden {
    uint32_t offset;
    Out bytes;
};

// The bytes both families' default blocks hold alike: the header (its NID
// from the test's own SHA-256), the areas up to 11463 they lay out alike.
inline std::vector<Golden> SharedGoldenBytes()
{
    const std::array<uint8_t, 16> nmk{0x5E, 0x1A, 0x93, 0xC0, 0x7D, 0x2B, 0x48, 0xF6,
                                      0xA0, 0xC3, 0x91, 0x5E, 0x7B, 0x2D, 0x4F, 0x86};
    const std::array<uint8_t, 7> nid = test::NidOf(nmk, 0);
    return {
        {12, H("00 B0 52 00 00 01")},
        {18, H("C4 F0 27 9B 13 E8 5A 6D 2F 90 B7 C1 4E 6A 3D 58")},
        {36, Terminated("Selmaro HomePlug AV Device")},
        {100, {nmk.begin(), nmk.end()}},
        {116, Terminated("Brasvold Selmaro Enabled Product")},
        {180, Terminated("Selmaro Enabled Network")},
        {248, {nid.begin(), nid.end()}},
        {248, H("AD 41 7E 4C D8 C9 03")},
        {524, H("01 01 03 02 80 84 1E 00 80 84 1E 00 E0 93 04 00 E0 93 04 00 01 00 00 00 41 FA 41 FA")},
        {2384, H("00")},
        {7499, H("00 00 00 00 00 90 01 00 00 08 01 02 00")},
        {7692, H("01 00 00 00 00 00 00 00")},
        {7716, H("00 00 00 00 A0 05 00 00")},
        {7820, H("00 00 00 00 78 00 00 00 00 50 64")},
        {7844, H("00 01 02 03 04 05 06 07 08 09 0A 0B")},
        {7864, H("00 55 55 55 55 55 55 55 55 00 00 00 00")},
        {7889, H("55 55 55 55 55 55 55 55 AA AA AA AA")},
        {7913, H("FF FF FF FF")},
        {7925, H("FF FF FF FF 00 00 0B 00 09 00 08 00 05")},
        {7947, H("FF 00 FF 00 09 00 08")},
        {7992, H("06 00 00 00")},
        {8136, H("00 00 00 00 00")},
        {8157, H("00 00 0F 00 04 00 00 00 00 00")},
        {8206, H("00 00 00 00 00 00 00 00 00 00 00 00 00 00 F0 0F 00 10 00 10 00 10 00 10 00 10")},
        {8206 + 30 * 4, H("04 04 58 02 58 02 58 02 08 07 00 00 00 00 F0 0F 00 00 F0 0F 00 00 00 10 00 10")},
        {9957, H("0C 01 02 0C 06 00 F0 0F 00 00")},
        {10051, H("10 27 10 27 02 00")},
        {10073, H("2C 01 B8 0B 04 00 00 00")},
        {10095, H("F4 01 B8 0B 00 00 00 FF FF FF FF FF FF")},
        {10124, H("F4 01 B8 0B 00 00 01 FF FF FF FF FF FF 00 02")},
        {10248, H("01 00 01 00 02 01 00")},
        {10888, H("00 00")},
        {11142, H("00 00")},
        {11400, H("00 01 00 00 00 00 00 00 E8 03 F4 01 00 00 00 00")},
        {11420, H("00 C2 01 00 08 00 01 00 00 00 00 00 00 C2 01 00 08 00 01 00 00 00 00 00 00 C2 01 00 08 00 01 00")},
    };
}

// A block with a corrupt count, and what Attach then gives.
struct CorruptCase {
    const char* name;
    std::function<void(uint8_t*)> change;
    PIBStatus attach;
};

// Each change on an exactly sized copy of `built`: Attach gives the case's
// status; then, on a copy an accessor validated before the change, `calls`
// (the calls that follow stored counts) run under the sanitizers, and a
// place they hand out lies inside the block.
template <class A>
void ExpectCorruptCountsStayInside(const std::vector<uint8_t>& built, std::span<const CorruptCase> cases,
                                   const std::function<void(A&, std::span<uint8_t>& place)>& calls)
{
    for (const CorruptCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto block = Exact(built, built.size());
        c.change(block.get());
        A acc;
        EXPECT_EQ(acc.Attach({block.get(), built.size()}), c.attach);
        auto valid = Exact(built, built.size());
        A a;
        ASSERT_EQ(a.Attach({valid.get(), built.size()}), PIBStatus::PIB_OK);
        c.change(valid.get());
        std::span<uint8_t> place;
        calls(a, place);
        EXPECT_TRUE(place.empty() ||
                    (place.data() >= valid.get() && place.data() + place.size() <= valid.get() + built.size()));
    }
}

template <class A>
struct GetterCase {
    std::string name;
    std::function<PIBStatus(const A&, Rec&)> call;
    PIBStatus expected;           // on the default block
    Out out;                      // its outputs then; a refusal leaves them as they were
    bool clearsOnRefusal = false; // its first output is written 0 on every refusal
    bool disabled = false;        // 8 before any gate
};

// Getter cases written by hand, on one family's accessor.
template <class A>
struct CasesOf {
    template <class... T>
    static GetterCase<A> Hand(std::string name, PIBStatus expected, Out out,
                              std::type_identity_t<std::function<PIBStatus(const A&, T&...)>> f, bool clears = false)
    {
        return {std::move(name),
                [f](const A& a, Rec& r) {
                    std::tuple<T...> outs{Mark<T>()...};
                    return std::apply([&](T&... o) { return Call(r, [&] { return f(a, o...); }, o...); }, outs);
                },
                expected, std::move(out), clears};
    }

    // Disabled getters: 8 before any gate.
    template <class... T>
    static GetterCase<A> Disabled(std::string name, std::type_identity_t<std::function<PIBStatus(T&...)>> f)
    {
        GetterCase<A> c = Hand<T...>(std::move(name), PIBStatus::PIB_OUT_OF_RANGE, {},
                                     [f](const A&, T&... o) { return f(o...); });
        c.disabled = true;
        return c;
    }
};

// Each case on `acc` (attached to `block`): its status, and its outputs as
// expected (refusals without named outputs leave them as they were).
template <class A>
void ExpectGetters(const A& acc, std::span<const uint8_t> block, const std::vector<GetterCase<A>>& cases)
{
    for (const GetterCase<A>& c : cases) {
        SCOPED_TRACE(c.name);
        Rec r;
        r.base = block.data();
        EXPECT_EQ(c.call(acc, r), c.expected);
        if (c.expected == PIBStatus::PIB_OK || !c.out.empty()) {
            // Outputs longer than the expected bytes: only their start is named.
            ASSERT_GE(r.after.size(), c.out.size());
            EXPECT_EQ(Out(r.after.begin(), r.after.begin() + static_cast<std::ptrdiff_t>(c.out.size())), c.out);
        }
        if (c.expected != PIBStatus::PIB_OK && c.out.empty()) {
            EXPECT_EQ(r.after, r.before);
        }
    }
}


// The getters both families have under the same names and with the same
// defaults, read on the default block.
template <class A>
std::vector<GetterCase<A>> SharedGetterCases()
{
    using C = CasesOf<A>;
    constexpr PIBStatus kOk = PIBStatus::PIB_OK;
    constexpr PIBStatus kAbsent = PIBStatus::PIB_FIELD_ABSENT;
    constexpr PIBStatus kRange = PIBStatus::PIB_OUT_OF_RANGE;
    constexpr PIBStatus kOff = PIBStatus::PIB_FEATURE_OFF;
    constexpr PIBStatus kIndex = PIBStatus::PIB_BAD_INDEX;
    using A6 = std::array<uint8_t, 6>;
    using A7 = std::array<uint8_t, 7>;
    using A8 = std::array<uint8_t, 8>;
    using A16 = std::array<uint8_t, 16>;
    using A64 = std::array<uint8_t, 64>;
    using Place_ = std::span<const uint8_t>;
    using Fives = std::array<sFiveByteEntry, 32>;
    const Out nmk = H("5E 1A 93 C0 7D 2B 48 F6 A0 C3 91 5E 7B 2D 4F 86");
    const Out dak = H("C4 F0 27 9B 13 E8 5A 6D 2F 90 B7 C1 4E 6A 3D 58");
    const Out mac = H("00 B0 52 00 00 01");
    Out fives = Cat({U8(1), H("00 01 00 02 01")});
    for (int i = 1; i < 32; ++i) {
        const Out e = Rep(0xA5, 5);
        fives.insert(fives.end(), e.begin(), e.end());
    }
    const Out serial = Cat({U32(115200), H("08 00 01 00")});
    using Serial = std::function<PIBStatus(const A&, uint32_t&, uint8_t&, uint8_t&, uint8_t&, uint8_t&)>;
    const auto serialCase = [&](const char* name, Serial f) {
        return C::template Hand<uint32_t, uint8_t, uint8_t, uint8_t, uint8_t>(name, kOk, serial, std::move(f));
    };
    return {
        C::template Hand<A6>("GetMacAddress", kOk, mac, [](const A& a, A6& v) { return a.GetMacAddress(v); }),
        C::template Hand<A6>("GetMacAddressCompat", kOk, mac, [](const A& a, A6& v) { return a.GetMacAddressCompat(v); }),
        C::template Hand<A16>("GetDAK", kOk, dak, [](const A& a, A16& v) { return a.GetDAK(v); }),
        C::template Hand<A16>("GetDAKCompat", kOk, dak, [](const A& a, A16& v) { return a.GetDAKCompat(v); }),
        C::template Hand<A64>("GetDeviceText", kOk, Str("Selmaro HomePlug AV Device", 64),
                  [](const A& a, A64& v) { return a.GetDeviceText(v); }),
        C::template Hand<A64>("GetDeviceTextCompat", kOk, Str("Selmaro HomePlug AV Device", 64),
                  [](const A& a, A64& v) { return a.GetDeviceTextCompat(v); }),
        C::template Hand<A16>("GetNMK", kOk, nmk, [](const A& a, A16& v) { return a.GetNMK(v); }),
        C::template Hand<A16>("GetNMKCompat", kOk, nmk, [](const A& a, A16& v) { return a.GetNMKCompat(v); }),
        C::template Hand<A64>("GetProductText", kOk, Str("Brasvold Selmaro Enabled Product", 64),
                  [](const A& a, A64& v) { return a.GetProductText(v); }),
        C::template Hand<A64>("GetProductTextCompat", kOk, Str("Brasvold Selmaro Enabled Product", 64),
                  [](const A& a, A64& v) { return a.GetProductTextCompat(v); }),
        C::template Hand<A64>("GetNetworkText", kOk, Str("Selmaro Enabled Network", 64),
                  [](const A& a, A64& v) { return a.GetNetworkText(v); }),
        C::template Hand<A64>("GetNetworkTextCompat", kOk, Str("Selmaro Enabled Network", 64),
                  [](const A& a, A64& v) { return a.GetNetworkTextCompat(v); }),
        C::template Hand<uint32_t>("GetByte244", kOk, U32(0), [](const A& a, uint32_t& v) { return a.GetByte244(v); }),
        C::template Hand<uint32_t>("GetByte245", kOk, U32(0), [](const A& a, uint32_t& v) { return a.GetByte245(v); }),
        C::template Hand<uint32_t>("GetByte246", kOk, U32(0), [](const A& a, uint32_t& v) { return a.GetByte246(v); }),
        C::template Hand<>("IsFlag247Set", kAbsent, {}, [](const A& a) { return a.IsFlag247Set(); }),
        C::template Hand<A7>("GetNID", kOk, H("AD 41 7E 4C D8 C9 03"), [](const A& a, A7& v) { return a.GetNID(v); }),
        C::template Hand<>("IsFlag256Set", kAbsent, {}, [](const A& a) { return a.IsFlag256Set(); }),
        C::template Hand<uint32_t>("GetByte257", kOk, U32(0), [](const A& a, uint32_t& v) { return a.GetByte257(v); }),
        C::template Hand<A6>("GetOptionalMac", kAbsent, Rep(0xA5, 6), [](const A& a, A6& v) { return a.GetOptionalMac(v); }),
        C::template Hand<bool>("GetFlag265", kOk, B(false), [](const A& a, bool& v) { return a.GetFlag265(v); }, true),
        C::template Hand<uint8_t>("GetByte269", kOff, U8(0xA5), [](const A& a, uint8_t& v) { return a.GetByte269(v); }),
        C::template Hand<A6>("GetMac270", kOff, Rep(0xA5, 6), [](const A& a, A6& v) { return a.GetMac270(v); }),
        C::template Hand<uint8_t>("GetByte276", kOff, U8(0xA5), [](const A& a, uint8_t& v) { return a.GetByte276(v); }),
        C::template Hand<uint8_t>("GetCount277", kOff, U8(0xA5), [](const A& a, uint8_t& v) { return a.GetCount277(v); }),
        C::template Hand<A7>("GetEntry278", kOff, Rep(0xA5, 7), [](const A& a, A7& v) { return a.GetEntry278(0, v); }),
        C::template Hand<uint8_t, uint8_t>("GetBytes409", kOk, Cat({U8(0), U8(0)}),
                               [](const A& a, uint8_t& x, uint8_t& y) { return a.GetBytes409(x, y); }),
        C::template Hand<uint16_t>("GetWord416", kOk, U16(24576), [](const A& a, uint16_t& v) { return a.GetWord416(v); }),
        C::template Hand<uint16_t>("GetWord418", kOk, U16(5861), [](const A& a, uint16_t& v) { return a.GetWord418(v); }),
        C::template Hand<uint8_t>("GetByte421", kOk, U8(2), [](const A& a, uint8_t& v) { return a.GetByte421(v); }),
        C::template Hand<uint16_t>("GetByte422", kOk, U16(128), [](const A& a, uint16_t& v) { return a.GetByte422(v); }),
        C::template Hand<uint16_t>("GetByte423", kOk, U16(0), [](const A& a, uint16_t& v) { return a.GetByte423(v); }),
        C::template Hand<uint16_t>("GetWord424", kOk, U16(0), [](const A& a, uint16_t& v) { return a.GetWord424(v); }),
        C::template Hand<uint16_t>("GetWord426", kOk, U16(0), [](const A& a, uint16_t& v) { return a.GetWord426(v); }),
        C::template Hand<uint32_t>("GetValue528(0)", kOk, U32(2000000), [](const A& a, uint32_t& v) { return a.GetValue528(0, v); }),
        C::template Hand<uint32_t>("GetValue528(3)", kOk, U32(300000), [](const A& a, uint32_t& v) { return a.GetValue528(3, v); }),
        C::template Hand<uint32_t>("GetValue528(4)", kRange, U32(0xA5A5A5A5), [](const A& a, uint32_t& v) { return a.GetValue528(4, v); }),
        C::template Hand<uint8_t>("GetPairLow548(3)", kOk, U8(1), [](const A& a, uint8_t& v) { return a.GetPairLow548(3, v); }),
        C::template Hand<uint8_t>("GetPairHigh548(7)", kOk, U8(3), [](const A& a, uint8_t& v) { return a.GetPairHigh548(7, v); }),
        C::template Hand<uint8_t>("GetPairHigh548(8)", kRange, U8(0xA5), [](const A& a, uint8_t& v) { return a.GetPairHigh548(8, v); }),
        C::template Hand<std::array<uint8_t, 28>>("GetEntry560", kIndex, Rep(0xA5, 28),
                                      [](const A& a, std::array<uint8_t, 28>& v) { return a.GetEntry560(0, v); }),
        C::template Hand<std::array<uint8_t, 100>>("GetEntry784", kIndex, Rep(0xA5, 100),
                                       [](const A& a, std::array<uint8_t, 100>& v) { return a.GetEntry784(0, v); }),
        C::template Hand<uint8_t>("GetCapacity2384", kOk, U8(8), [](const A& a, uint8_t& v) { return a.GetCapacity2384(v); }),
        C::template Hand<uint16_t>("GetEntry2385", kIndex, U16(0xA5A5), [](const A& a, uint16_t& v) { return a.GetEntry2385(0, v); }),
        C::template Hand<Place_>("GetArea7499BlockAddress", kOk, Place(7500, 192),
                     [](const A& a, Place_& p) { return a.GetArea7499BlockAddress(p); }),
        C::template Hand<uint32_t, std::array<uint16_t, 32>>("GetWords7556", kOk, Cat({U32(0), Rep(0xA5, 64)}),
                                                 [](const A& a, uint32_t& n, std::array<uint16_t, 32>& v) {
                                                     return a.GetWords7556(n, v);
                                                 }),
        C::template Hand<uint32_t, std::array<uint8_t, 32>>("GetBytes7624", kOk, Cat({U32(0), Rep(0xA5, 32)}),
                                                [](const A& a, uint32_t& n, std::array<uint8_t, 32>& v) {
                                                    return a.GetBytes7624(n, v);
                                                }),
        C::template Hand<A16>("GetKey7700", kRange, Rep(0xA5, 16), [](const A& a, A16& v) { return a.GetKey7700(v); }),
        C::template Disabled<uint32_t>("GetValue7824", [](uint32_t& v) { return A::GetValue7824(v); }),
        C::template Disabled<uint8_t, uint8_t>("GetPair7829", [](uint8_t& x, uint8_t& y) { return A::GetPair7829(x, y); }),
        C::template Disabled<uint8_t>("GetEntry7844", [](uint8_t& v) { return A::GetEntry7844(0, v); }),
        C::template Disabled<uint8_t>("GetByte7929", [](uint8_t& v) { return A::GetByte7929(v); }),
        C::template Disabled<uint8_t>("GetDefault7930", [](uint8_t& v) { return A::GetDefault7930(0, v); }),
        C::template Disabled<uint8_t, uint8_t>("GetEntryPair7930", [](uint8_t& x, uint8_t& y) { return A::GetEntryPair7930(0, x, y); }),
        C::template Disabled<uint8_t>("GetEntry7930", [](uint8_t& v) { return A::GetEntry7930(0, v); }),
        C::template Disabled<bool>("GetOption8084Bit9", [](bool& v) { return A::GetOption8084Bit9(v); }),
        C::template Hand<uint8_t>("GetPair7865(0x21)", kOk, U8(0), [](const A& a, uint8_t& v) { return a.GetPair7865(0x21, v); }),
        C::template Hand<uint8_t>("GetPair7865(0x7F)", kOk, U8(1), [](const A& a, uint8_t& v) { return a.GetPair7865(0x7F, v); }),
        C::template Hand<uint8_t>("GetPair7865(0xFF)", kOk, U8(3), [](const A& a, uint8_t& v) { return a.GetPair7865(0xFF, v); }),
        C::template Hand<uint32_t>("GetValue7974", kAbsent, U32(0xA5A5A5A5), [](const A& a, uint32_t& v) { return a.GetValue7974(v); }),
        C::template Hand<uint32_t>("GetByte8022(2)", kOk, U32(45), [](const A& a, uint32_t& v) { return a.GetByte8022(2, v); }),
        C::template Hand<uint32_t>("GetByte8022(4)", kRange, U32(0xA5A5A5A5), [](const A& a, uint32_t& v) { return a.GetByte8022(4, v); }),
        C::template Hand<uint32_t>("GetValue8060Or8064", kOk, U32(0), [](const A& a, uint32_t& v) { return a.GetValue8060Or8064(1, v); }),
        C::template Hand<bool, uint32_t, uint32_t>("GetOption8084Bit3", kOk, Cat({B(false), U32(0), U32(0)}),
                                       [](const A& a, bool& on, uint32_t& x, uint32_t& y) {
                                           return a.GetOption8084Bit3(on, x, y);
                                       }),
        C::template Hand<bool, uint32_t>("GetOption8084Bit4", kOk, Cat({B(false), U32(0)}),
                             [](const A& a, bool& on, uint32_t& x) { return a.GetOption8084Bit4(on, x); }),
        C::template Hand<bool, uint32_t, uint32_t>("GetOption8084Bit5", kOk, Cat({B(false), U32(0), U32(0)}),
                                       [](const A& a, bool& on, uint32_t& x, uint32_t& y) {
                                           return a.GetOption8084Bit5(on, x, y);
                                       }),
        C::template Hand<uint32_t>("GetMask8106", kOk, U32(1), [](const A& a, uint32_t& v) { return a.GetMask8106(3, 3, v); }),
        C::template Hand<uint32_t>("GetByte8114", kOk, U32(0), [](const A& a, uint32_t& v) { return a.GetByte8114(3, v); }),
        C::template Hand<uint8_t, uint8_t, uint8_t>("GetTriple8118", kRange, Rep(0xA5, 3),
                                        [](const A& a, uint8_t& x, uint8_t& y, uint8_t& z) {
                                            return a.GetTriple8118(x, y, z);
                                        }),
        C::template Hand<uint32_t, uint32_t>("GetPercentages8123", kOk, Cat({U32(0), U32(0)}),
                                 [](const A& a, uint32_t& x, uint32_t& y) { return a.GetPercentages8123(x, y); }),
        C::template Hand<uint16_t, uint16_t>("GetOptionalPair8159", kAbsent, Cat({U16(15), U16(4)}),
                                 [](const A& a, uint16_t& x, uint16_t& y) { return a.GetOptionalPair8159(x, y); }),
        C::template Hand<std::array<uint8_t, 26>>("GetEntry8206(4)", kOk,
                                      H("04 04 58 02 58 02 58 02 08 07 00 00 00 00 F0 0F 00 00 F0 0F 00 00 00 10 00 10"),
                                      [](const A& a, std::array<uint8_t, 26>& v) { return a.GetEntry8206(4, v); }),
        C::template Hand<std::array<uint8_t, 26>>("GetEntry8206(40)", kRange, Rep(0xA5, 26),
                                      [](const A& a, std::array<uint8_t, 26>& v) { return a.GetEntry8206(40, v); }),
        C::template Hand<uint8_t, uint8_t, uint8_t, uint8_t>("GetGroup9987", kOk, H("14 05 05 01"),
                                                 [](const A& a, uint8_t& x, uint8_t& y, uint8_t& z, uint8_t& f) {
                                                     return a.GetGroup9987(x, y, z, f);
                                                 }),
        C::template Hand<uint32_t, uint32_t>("GetPair9992", kOk, Cat({U32(10240), U32(1024000)}),
                                 [](const A& a, uint32_t& x, uint32_t& y) { return a.GetPair9992(x, y); }),
        C::template Hand<uint16_t, uint16_t>("GetPair10051", kOk, Cat({U16(10000), U16(10000)}),
                                 [](const A& a, uint16_t& x, uint16_t& y) { return a.GetPair10051(x, y); }),
        C::template Hand<uint16_t, uint16_t>("GetPair10095", kOk, Cat({U16(500), U16(3000)}),
                                 [](const A& a, uint16_t& x, uint16_t& y) { return a.GetPair10095(x, y); }),
        C::template Hand<uint16_t, uint16_t>("GetPair10124", kOk, Cat({U16(500), U16(3000)}),
                                 [](const A& a, uint16_t& x, uint16_t& y) { return a.GetPair10124(x, y); }),
        C::template Hand<uint8_t, Fives>("GetEntries10249", kOk, fives,
                             [](const A& a, uint8_t& n, Fives& e) { return a.GetEntries10249(n, e); }),
        C::template Hand<uint8_t, uint16_t, uint8_t, uint8_t>("GetEntry10249(1)", kOk, H("00 01 00 02 01"),
                                                  [](const A& a, uint8_t& b0, uint16_t& w, uint8_t& b3, uint8_t& b4) {
                                                      return a.GetEntry10249(1, b0, w, b3, b4);
                                                  }),
        C::template Hand<uint8_t, uint16_t, uint8_t, uint8_t>("GetEntry10249(33)", kRange, Rep(0xA5, 5),
                                                  [](const A& a, uint8_t& b0, uint16_t& w, uint8_t& b3, uint8_t& b4) {
                                                      return a.GetEntry10249(33, b0, w, b3, b4);
                                                  }),
        C::template Hand<uint8_t, A16>("GetKeyMode10409", kOk, Cat({U8(0), Rep(0, 16)}),
                           [](const A& a, uint8_t& m, A16& k) { return a.GetKeyMode10409(m, k); }),
        C::template Hand<uint8_t, A16>("GetKeyMode10409Compat", kOk, Cat({U8(0), Rep(0, 16)}),
                           [](const A& a, uint8_t& m, A16& k) { return a.GetKeyMode10409Compat(m, k); }),
        C::template Hand<std::array<uint8_t, 24>>("GetEntry10436", kIndex, Rep(0xA5, 24),
                                      [](const A& a, std::array<uint8_t, 24>& v) { return a.GetEntry10436(0, v); }),
        C::template Hand<A8>("GetPair10427", kIndex, Rep(0xA5, 8), [](const A& a, A8& v) { return a.GetPair10427(v); }),
        C::template Hand<>("IsWord10888Zero", kOk, {}, [](const A& a) { return a.IsWord10888Zero(); }),
        C::template Hand<>("IsWord10888Equal(2048)", kAbsent, {}, [](const A& a) { return a.IsWord10888Equal(2048); }),
        C::template Hand<std::array<uint8_t, 68>>("GetEntry10938", kRange, Rep(0xA5, 68),
                                      [](const A& a, std::array<uint8_t, 68>& v) { return a.GetEntry10938(v, 0); }),
        C::template Hand<std::array<uint8_t, 68>>("GetEntry11144", kRange, Rep(0xA5, 68),
                                      [](const A& a, std::array<uint8_t, 68>& v) { return a.GetEntry11144(v, 0); }),
        serialCase("GetSerial11420", [](const A& a, uint32_t& s, uint8_t& d, uint8_t& p, uint8_t& b, uint8_t& f) {
            return a.GetSerial11420(s, d, p, b, f);
        }),
        serialCase("GetSerial11432", [](const A& a, uint32_t& s, uint8_t& d, uint8_t& p, uint8_t& b, uint8_t& f) {
            return a.GetSerial11432(s, d, p, b, f);
        }),
        serialCase("GetSerial11444", [](const A& a, uint32_t& s, uint8_t& d, uint8_t& p, uint8_t& b, uint8_t& f) {
            return a.GetSerial11444(s, d, p, b, f);
        }),
        C::template Hand<uint16_t, uint16_t>("GetPair11412", kOk, Cat({U16(0), U16(0)}),
                                 [](const A& a, uint16_t& x, uint16_t& y) { return a.GetPair11412(x, y); })
    };
}
} // namespace halvex::test::plain

// Getter cases of the list rows, by getter form: each reads the default
// block's value, which the family's DefaultValue / DefaultBytesOf give.
#define HALVEX_TEST_GETTER_VALUE(A, Name, T, Enc)                                                            \
    ::halvex::test::plain::GetterCase<A>{"Get" #Name,                                                        \
                                         [](const A& a, ::halvex::test::plain::Rec& r) {                     \
                                             T v = ::halvex::test::plain::Mark<T>();                         \
                                             return ::halvex::test::plain::Call(r, [&] { return a.Get##Name(v); }, v); \
                                         },                                                                  \
                                         ::halvex::PIBStatus::PIB_OK, ::halvex::test::plain::Enc(::halvex::test::plain::PlainFamily<A>::DefaultValue(#Name))},
#define HALVEX_TEST_GETTER_U8(A, Name, ROW) HALVEX_TEST_GETTER_VALUE(A, Name, uint8_t, U8)
#define HALVEX_TEST_GETTER_U16(A, Name, ROW) HALVEX_TEST_GETTER_VALUE(A, Name, uint16_t, U16)
#define HALVEX_TEST_GETTER_U32(A, Name, ROW) HALVEX_TEST_GETTER_VALUE(A, Name, uint32_t, U32)
#define HALVEX_TEST_GETTER_BOOL(A, Name, ROW) HALVEX_TEST_GETTER_VALUE(A, Name, bool, B)
#define HALVEX_TEST_GETTER_ISSET(A, Name, ROW)                                                               \
    ::halvex::test::plain::GetterCase<A>{"Is" #Name "Set",                                                   \
                                         [](const A& a, ::halvex::test::plain::Rec& r) {                     \
                                             return ::halvex::test::plain::Call(r, [&] { return a.Is##Name##Set(); }); \
                                         },                                                                  \
                                         ::halvex::test::plain::PlainFamily<A>::DefaultValue(#Name) != 0 ? ::halvex::PIBStatus::PIB_OK              \
                                                                  : ::halvex::PIBStatus::PIB_FIELD_ABSENT,   \
                                         {}},
#define HALVEX_TEST_GETTER_BYTES(A, Name, ROW)                                                               \
    ::halvex::test::plain::GetterCase<A>{"Get" #Name,                                                        \
                                         [](const A& a, ::halvex::test::plain::Rec& r) {                     \
                                             auto v = ::halvex::test::plain::Mark<std::array<uint8_t, (ROW).width>>(); \
                                             return ::halvex::test::plain::Call(r, [&] { return a.Get##Name(v); }, v); \
                                         },                                                                  \
                                         ::halvex::PIBStatus::PIB_OK, ::halvex::test::plain::PlainFamily<A>::DefaultBytesOf(#Name, (ROW).width)},
#define HALVEX_TEST_GETTER_NONE(A, Name, ROW)

// The tail rows by kind (`ob` the family's offset): flags read false on
// refusal, texts and blocks as their places (the family's TextLength gives
// the default text's length at an offset).
#define HALVEX_TEST_TAIL_GETTER_Flag(A, nb, ob, arg)                                                         \
    ::halvex::test::plain::GetterCase<A>{"Get" #nb,                                                          \
                                         [](const A& a, ::halvex::test::plain::Rec& r) {                     \
                                             bool v = true;                                                  \
                                             return ::halvex::test::plain::Call(r, [&] { return a.Get##nb(v); }, v); \
                                         },                                                                  \
                                         ::halvex::PIBStatus::PIB_OK, ::halvex::test::plain::B(false), true},
#define HALVEX_TEST_TAIL_GETTER_Text(A, nb, ob, arg)                                                         \
    ::halvex::test::plain::GetterCase<A>{"Get" #nb,                                                          \
                                         [](const A& a, ::halvex::test::plain::Rec& r) {                     \
                                             std::string_view v;                                             \
                                             return ::halvex::test::plain::Call(r, [&] { return a.Get##nb(v); }, v); \
                                         },                                                                  \
                                         ::halvex::PIBStatus::PIB_OK, ::halvex::test::plain::Place(ob, ::halvex::test::plain::PlainFamily<A>::TextLength(ob))},
#define HALVEX_TEST_TAIL_GETTER_Word(A, nb, ob, arg) HALVEX_TEST_GETTER_VALUE(A, nb, uint16_t, U16)
#define HALVEX_TEST_TAIL_GETTER_Value(A, nb, ob, arg) HALVEX_TEST_GETTER_VALUE(A, nb, uint32_t, U32)
#define HALVEX_TEST_TAIL_GETTER_ValueMax(A, nb, ob, arg) HALVEX_TEST_GETTER_VALUE(A, nb, uint32_t, U32)
#define HALVEX_TEST_TAIL_GETTER_ByteMax(A, nb, ob, arg) HALVEX_TEST_GETTER_VALUE(A, nb, uint8_t, U8)
#define HALVEX_TEST_TAIL_GETTER_ByteMaxStrict(A, nb, ob, arg) HALVEX_TEST_GETTER_VALUE(A, nb, uint8_t, U8)
#define HALVEX_TEST_TAIL_GETTER_BitExact1(A, nb, ob, arg) HALVEX_TEST_GETTER_VALUE(A, nb, bool, B)
#define HALVEX_TEST_TAIL_GETTER_Bit(A, nb, ob, arg) HALVEX_TEST_GETTER_VALUE(A, nb, bool, B)
#define HALVEX_TEST_TAIL_GETTER_Value3600(A, nb, ob, arg)                                                    \
    ::halvex::test::plain::GetterCase<A>{"Get" #nb,                                                          \
                                         [](const A& a, ::halvex::test::plain::Rec& r) {                     \
                                             uint32_t v = ::halvex::test::plain::Mark<uint32_t>();           \
                                             return ::halvex::test::plain::Call(r, [&] { return a.Get##nb(v); }, v); \
                                         },                                                                  \
                                         ::halvex::PIBStatus::PIB_OK, ::halvex::test::plain::U32(3600)},
#define HALVEX_TEST_TAIL_GETTER_Block(A, nb, ob, arg)                                                        \
    ::halvex::test::plain::GetterCase<A>{"GetAddress" #ob,                                                   \
                                         [](const A& a, ::halvex::test::plain::Rec& r) {                     \
                                             std::span<const uint8_t> v;                                     \
                                             return ::halvex::test::plain::Call(r, [&] { return a.GetAddress##ob(v); }, v); \
                                         },                                                                  \
                                         ::halvex::PIBStatus::PIB_OK, ::halvex::test::plain::Place(ob, arg)},

// A list file's rows walked through their named members (NONE on both
// sides: through the engine).
#define HALVEX_TEST_FLAGREAD_BOOL true
#define HALVEX_TEST_FLAGREAD_NONE false
#define HALVEX_TEST_FLAGREAD_U8 false
#define HALVEX_TEST_FLAGREAD_U16 false
#define HALVEX_TEST_FLAGREAD_U32 false
#define HALVEX_TEST_FLAGREAD_ISSET false
#define HALVEX_TEST_FLAGREAD_BYTES false
#define HALVEX_TEST_PLAIN_WALK(A, Name, ROW, S, G)                                                           \
    ::halvex::test::MemberWalkRow<A>{                                                                        \
        #Name, &(ROW),                                                                                       \
        (std::string_view(#S) == "NONE" && std::string_view(#G) == "NONE")                                  \
            ? nullptr                                                                                        \
            : +[](A& a) {                                                                                    \
                  ::halvex::test::RowAccess r = HALVEX_TEST_ACCESS2(S, G, a, Name, ROW);                     \
                  r.readsAsFlag = HALVEX_TEST_FLAGREAD_##G && (ROW).kind == ::halvex::PibKind::Number;       \
                  return r;                                                                                  \
              }},

namespace halvex::test::plain {

// Each family's constants.
template <class A>
struct PlainConstants;

template <>
struct PlainConstants<CPIBAccessor_Brivo> {
    static constexpr const char* kName = "Brivo";
    static constexpr uint32_t kLength = 16440;
    static constexpr uint16_t kShortLength = 16436;
    // Versions just below and at the two minima of the version-gated calls.
    static constexpr std::array<uint8_t, 2> kBelowFirst{1, 8};
    static constexpr std::array<uint8_t, 2> kFirst{1, 9};
    static constexpr std::array<uint8_t, 2> kBelowSecond{1, 8};
    static constexpr std::array<uint8_t, 2> kSecond{1, 9};
};

template <>
struct PlainConstants<CPIBAccessor_Oskel> {
    static constexpr const char* kName = "Oskel";
    static constexpr uint32_t kLength = 16252;
    static constexpr uint16_t kShortLength = 16248;
    static constexpr std::array<uint8_t, 2> kBelowFirst{1, 3};
    static constexpr std::array<uint8_t, 2> kFirst{1, 4};
    static constexpr std::array<uint8_t, 2> kBelowSecond{3, 9};
    static constexpr std::array<uint8_t, 2> kSecond{4, 1};
};

// What the typed tests need of a family. The walk rows are listed in the
// typed tests' file, the getter cases and the layout defaults in each
// family's own test file.
template <class A>
struct PlainFamily : PlainConstants<A> {
    static std::vector<uint8_t> Built() { return BuiltPlainPib<A>(PlainConstants<A>::kLength); }
    static std::vector<MemberWalkRow<A>> WalkRows();
    static void WalkTailTables(A& acc, std::vector<uint8_t>& block, std::span<const ByteRange> keep);
    static std::vector<GetterCase<A>> GetterCases();
    // The layout defaults of the list rows (0 or zero bytes when absent),
    // and the length of the default text at an offset of the tail.
    static const std::map<std::string, uint32_t>& DefaultValues();
    static const std::map<std::string, Out>& DefaultBytes();
    static uint32_t TextLength(uint32_t offset);

    static uint32_t DefaultValue(const std::string& name)
    {
        const auto it = DefaultValues().find(name);
        return it != DefaultValues().end() ? it->second : 0;
    }
    static Out DefaultBytesOf(const std::string& name, size_t width)
    {
        const auto it = DefaultBytes().find(name);
        return it != DefaultBytes().end() ? it->second : Out(width, 0);
    }
    static std::vector<std::string> DefaultNames()
    {
        std::vector<std::string> names;
        for (const auto& [name, value] : DefaultValues()) {
            names.push_back(name);
        }
        for (const auto& [name, bytes] : DefaultBytes()) {
            names.push_back(name);
        }
        return names;
    }
};

#define HALVEX_TEST_PLAIN_FAMILY_MEMBERS(A)                                                                   \
    template <>                                                                                              \
    std::vector<MemberWalkRow<A>> PlainFamily<A>::WalkRows();                                                \
    template <>                                                                                              \
    void PlainFamily<A>::WalkTailTables(A& acc, std::vector<uint8_t>& block, std::span<const ByteRange> keep); \
    template <>                                                                                              \
    std::vector<GetterCase<A>> PlainFamily<A>::GetterCases();                                                \
    template <>                                                                                              \
    const std::map<std::string, uint32_t>& PlainFamily<A>::DefaultValues();                                  \
    template <>                                                                                              \
    const std::map<std::string, Out>& PlainFamily<A>::DefaultBytes();                                        \
    template <>                                                                                              \
    uint32_t PlainFamily<A>::TextLength(uint32_t offset);
HALVEX_TEST_PLAIN_FAMILY_MEMBERS(CPIBAccessor_Brivo)
HALVEX_TEST_PLAIN_FAMILY_MEMBERS(CPIBAccessor_Oskel)
#undef HALVEX_TEST_PLAIN_FAMILY_MEMBERS

} // namespace halvex::test::plain
