#pragma once
// The test harness both plain families (Brivo, Oskel) run through: the
// getter records (outputs serialised before and after a call), the getter
// cases built from the list files, and each family's traits, which the
// typed tests take.

#include <array>
#include <cstring>
#include <functional>
#include <initializer_list>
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
inline Out Str(const std::string& text, size_t width)
{
    Out bytes(text.begin(), text.end());
    bytes.resize(width, 0);
    return bytes;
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

template <class A, class... T>
GetterCase<A> Hand(std::string name, PIBStatus expected, Out out,
                   std::type_identity_t<std::function<PIBStatus(const A&, T&...)>> f, bool clears = false)
{
    return {std::move(name),
            [f](const A& a, Rec& r) {
                std::tuple<T...> outs{Mark<T>()...};
                return std::apply([&](T&... o) { return Call(r, [&] { return f(a, o...); }, o...); }, outs);
            },
            expected, std::move(out), clears};
}

template <class A, class... T>
GetterCase<A> Disabled(std::string name, std::type_identity_t<std::function<PIBStatus(T&...)>> f)
{
    GetterCase<A> c = Hand<A, T...>(std::move(name), PIBStatus::PIB_OUT_OF_RANGE, {},
                                    [f](const A&, T&... o) { return f(o...); });
    c.disabled = true;
    return c;
}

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

} // namespace halvex::test::plain

// Getter cases of the list rows, by getter form: each reads the default
// block's value, which `DefaultValue(name)` / `DefaultBytes(name, width)`
// (defined where the macros expand) give.
#define HALVEX_TEST_GETTER_VALUE(A, Name, T, Enc)                                                            \
    ::halvex::test::plain::GetterCase<A>{"Get" #Name,                                                        \
                                         [](const A& a, ::halvex::test::plain::Rec& r) {                     \
                                             T v = ::halvex::test::plain::Mark<T>();                         \
                                             return ::halvex::test::plain::Call(r, [&] { return a.Get##Name(v); }, v); \
                                         },                                                                  \
                                         ::halvex::PIBStatus::PIB_OK, ::halvex::test::plain::Enc(DefaultValue(#Name))},
#define HALVEX_TEST_GETTER_U8(A, Name, ROW) HALVEX_TEST_GETTER_VALUE(A, Name, uint8_t, U8)
#define HALVEX_TEST_GETTER_U16(A, Name, ROW) HALVEX_TEST_GETTER_VALUE(A, Name, uint16_t, U16)
#define HALVEX_TEST_GETTER_U32(A, Name, ROW) HALVEX_TEST_GETTER_VALUE(A, Name, uint32_t, U32)
#define HALVEX_TEST_GETTER_BOOL(A, Name, ROW) HALVEX_TEST_GETTER_VALUE(A, Name, bool, B)
#define HALVEX_TEST_GETTER_ISSET(A, Name, ROW)                                                               \
    ::halvex::test::plain::GetterCase<A>{"Is" #Name "Set",                                                   \
                                         [](const A& a, ::halvex::test::plain::Rec& r) {                     \
                                             return ::halvex::test::plain::Call(r, [&] { return a.Is##Name##Set(); }); \
                                         },                                                                  \
                                         DefaultValue(#Name) != 0 ? ::halvex::PIBStatus::PIB_OK              \
                                                                  : ::halvex::PIBStatus::PIB_FIELD_ABSENT,   \
                                         {}},
#define HALVEX_TEST_GETTER_BYTES(A, Name, ROW)                                                               \
    ::halvex::test::plain::GetterCase<A>{"Get" #Name,                                                        \
                                         [](const A& a, ::halvex::test::plain::Rec& r) {                     \
                                             auto v = ::halvex::test::plain::Mark<std::array<uint8_t, (ROW).width>>(); \
                                             return ::halvex::test::plain::Call(r, [&] { return a.Get##Name(v); }, v); \
                                         },                                                                  \
                                         ::halvex::PIBStatus::PIB_OK, DefaultBytes(#Name, (ROW).width)},
#define HALVEX_TEST_GETTER_NONE(A, Name, ROW)

// The tail rows by kind (`ob` the family's offset): flags read false on
// refusal, texts and blocks as their places; `TextLength(offset)` gives the
// default text's length there.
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
                                         ::halvex::PIBStatus::PIB_OK, ::halvex::test::plain::Place(ob, TextLength(ob))},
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

// What the typed tests need of a family; the getter cases are written in
// each family's own test file.
template <class A>
struct PlainFamily;

template <>
struct PlainFamily<CPIBAccessor_Brivo> {
    static constexpr const char* kName = "Brivo";
    static constexpr uint16_t kShortLength = 16436;
    // Versions just below and at the two minima of the version-gated calls.
    static constexpr std::array<uint8_t, 2> kBelowFirst{1, 8};
    static constexpr std::array<uint8_t, 2> kFirst{1, 9};
    static constexpr std::array<uint8_t, 2> kBelowSecond{1, 8};
    static constexpr std::array<uint8_t, 2> kSecond{1, 9};
    static std::vector<uint8_t> Built();
    static std::vector<MemberWalkRow<CPIBAccessor_Brivo>> WalkRows();
    static void WalkTailTables(CPIBAccessor_Brivo& acc, std::vector<uint8_t>& block,
                               std::span<const ByteRange> keep);
    static std::vector<GetterCase<CPIBAccessor_Brivo>> GetterCases();
    // The names the layout defaults of the list rows are kept under.
    static std::vector<std::string> DefaultNames();
};

template <>
struct PlainFamily<CPIBAccessor_Oskel> {
    static constexpr const char* kName = "Oskel";
    static constexpr uint16_t kShortLength = 16248;
    static constexpr std::array<uint8_t, 2> kBelowFirst{1, 3};
    static constexpr std::array<uint8_t, 2> kFirst{1, 4};
    static constexpr std::array<uint8_t, 2> kBelowSecond{3, 9};
    static constexpr std::array<uint8_t, 2> kSecond{4, 1};
    static std::vector<uint8_t> Built();
    static std::vector<MemberWalkRow<CPIBAccessor_Oskel>> WalkRows();
    static void WalkTailTables(CPIBAccessor_Oskel& acc, std::vector<uint8_t>& block,
                               std::span<const ByteRange> keep);
    static std::vector<GetterCase<CPIBAccessor_Oskel>> GetterCases();
    static std::vector<std::string> DefaultNames();
};

} // namespace halvex::test::plain
