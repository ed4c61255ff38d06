// CPIBAccessor_Caldra: settings group 6016 and its group copies.
#include "devicelogic/imagecore/caldra/CPIBAccessor_Caldra.h"

namespace halvex {

namespace {

using F = CaldraField6016;

constexpr const PibField* Ptr(F f)
{
    return &kCaldraFields6016[static_cast<size_t>(f)];
}

constexpr const PibField& Ref(F f)
{
    return kCaldraFields6016[static_cast<size_t>(f)];
}

// The quarter bytes as stored (the record copies take them raw).
constexpr PibField kRaw7312 = PibRaw(Ref(F::Quarter7312));
constexpr PibField kRaw7313 = PibRaw(Ref(F::Quarter7313));
constexpr PibField kRaw7315 = PibRaw(Ref(F::Quarter7315));

// Each group copy: the rows its setters write, in their order.
constexpr std::array kApply7312{kRaw7312,         kRaw7313,         kRaw7315,          Ref(F::Bit7314_0),
                                Ref(F::Bit7314_1),  Ref(F::Byte7316),   Ref(F::Byte7317),    Ref(F::Flag7318),
                                Ref(F::Bit7319_0),  Ref(F::Value7320),  Ref(F::Value7324)};
constexpr std::array kApply7328{Ref(F::Word7335),  Ref(F::Byte7328),  Ref(F::Word7329),  Ref(F::Word7331), Ref(F::Word7333),
                                Ref(F::Value7337), Ref(F::Value7341), Ref(F::Word7345),  Ref(F::Word7347)};
constexpr std::array kApply7349{Ref(F::Word7353), Ref(F::Word7349), Ref(F::Word7351), Ref(F::Byte7355)};
constexpr std::array kApply7357{Ref(F::Word7361), Ref(F::Word7357), Ref(F::Word7359), Ref(F::Word7363)};
constexpr std::array kApply7365{Ref(F::Word7369), Ref(F::Word7365), Ref(F::Word7367), Ref(F::Word7371), Ref(F::Mac7373)};
constexpr std::array kApply7381{Ref(F::Word7385), Ref(F::Word7381), Ref(F::Word7383), Ref(F::Word7387),
                                Ref(F::Mac7389),  Ref(F::Byte7395), Ref(F::Byte7396)};
constexpr std::array kApply7410{Ref(F::Byte7418), Ref(F::Word7410), Ref(F::Word7412), Ref(F::Word7414), Ref(F::Word7416)};
constexpr std::array kApply6017{Ref(F::Bit6017_7), Ref(F::Bit6017_6), Ref(F::Bit6017_5), Ref(F::Bits6017Low)};
constexpr std::array kApply7397{Ref(F::Byte7397), Ref(F::Byte7398), Ref(F::Byte7399), Ref(F::Byte7400), Ref(F::Byte7401)};

} // namespace

PIBStatus CPIBAccessor_Caldra::SetBits6017(bool bit7, bool bit6, bool bit5, uint32_t low5)
{
    return SetFields({{Ptr(F::Bit6017_7), bit7}, {Ptr(F::Bit6017_6), bit6}, {Ptr(F::Bit6017_5), bit5},
                      {Ptr(F::Bits6017Low), low5 & 0x1Fu}});
}

PIBStatus CPIBAccessor_Caldra::GetBits6017(bool& bit7, bool& bit6, bool& bit5, uint32_t& low5) const
{
    return GetFields<bool, bool, bool, uint32_t>({Ptr(F::Bit6017_7), Ptr(F::Bit6017_6), Ptr(F::Bit6017_5),
                                                  Ptr(F::Bits6017Low)},
                                                 bit7, bit6, bit5, low5);
}

PIBStatus CPIBAccessor_Caldra::SetBytes7312(std::span<const uint8_t, 4> record)
{
    return SetFields({{&kRaw7312, record[0]}, {&kRaw7313, record[1]}, {&kRaw7315, record[3]}});
}

PIBStatus CPIBAccessor_Caldra::GetBytes7312(std::span<uint8_t, 4> record) const
{
    return GetFields<uint8_t, uint8_t, uint8_t>({&kRaw7312, &kRaw7313, &kRaw7315}, record[0], record[1], record[3]);
}

PIBStatus CPIBAccessor_Caldra::SetQuarters7312(uint32_t a, uint32_t b)
{
    return SetFields({{Ptr(F::Quarter7312), a}, {Ptr(F::Quarter7313), b}});
}

PIBStatus CPIBAccessor_Caldra::GetQuarters7312(uint32_t& a, uint32_t& b) const
{
    return GetFields<uint32_t, uint32_t>({Ptr(F::Quarter7312), Ptr(F::Quarter7313)}, a, b);
}

PIBStatus CPIBAccessor_Caldra::SetBytes7316(uint8_t a, uint8_t b, bool flag)
{
    return SetFields({{Ptr(F::Byte7316), a}, {Ptr(F::Byte7317), b}, {Ptr(F::Flag7318), flag}});
}

PIBStatus CPIBAccessor_Caldra::GetBytes7316(uint32_t& a, uint32_t& b, bool& flag) const
{
    return GetFields<uint32_t, uint32_t, bool>({Ptr(F::Byte7316), Ptr(F::Byte7317), Ptr(F::Flag7318)}, a, b, flag);
}

PIBStatus CPIBAccessor_Caldra::SetValues7320(uint32_t a, uint32_t b)
{
    return SetFields({{Ptr(F::Value7320), a}, {Ptr(F::Value7324), b}});
}

PIBStatus CPIBAccessor_Caldra::GetValues7320(uint32_t& a, uint32_t& b) const
{
    return GetFields<uint32_t, uint32_t>({Ptr(F::Value7320), Ptr(F::Value7324)}, a, b);
}

PIBStatus CPIBAccessor_Caldra::SetGroup7329(uint16_t w7329, uint16_t w7331, uint16_t w7333, uint32_t v7337,
                                            uint32_t v7341, uint16_t w7345, uint16_t w7347)
{
    return SetFields({{Ptr(F::Word7329), w7329}, {Ptr(F::Word7331), w7331}, {Ptr(F::Word7333), w7333},
                      {Ptr(F::Value7337), v7337}, {Ptr(F::Value7341), v7341}, {Ptr(F::Word7345), w7345},
                      {Ptr(F::Word7347), w7347}});
}

PIBStatus CPIBAccessor_Caldra::GetGroup7329(uint16_t& w7329, uint16_t& w7331, uint16_t& w7333, uint32_t& v7337,
                                            uint32_t& v7341, uint16_t& w7345, uint16_t& w7347) const
{
    return GetFields<uint16_t, uint16_t, uint16_t, uint32_t, uint32_t, uint16_t, uint16_t>(
        {Ptr(F::Word7329), Ptr(F::Word7331), Ptr(F::Word7333), Ptr(F::Value7337), Ptr(F::Value7341),
         Ptr(F::Word7345), Ptr(F::Word7347)},
        w7329, w7331, w7333, v7337, v7341, w7345, w7347);
}

PIBStatus CPIBAccessor_Caldra::SetPair7349(uint16_t a, uint16_t b)
{
    return SetFields({{Ptr(F::Word7349), a}, {Ptr(F::Word7351), b}});
}

PIBStatus CPIBAccessor_Caldra::GetPair7349(uint16_t& a, uint16_t& b) const
{
    return GetFields<uint16_t, uint16_t>({Ptr(F::Word7349), Ptr(F::Word7351)}, a, b);
}

PIBStatus CPIBAccessor_Caldra::SetGroup7357(uint16_t w7357, uint16_t w7359, uint16_t w7363)
{
    return SetFields({{Ptr(F::Word7357), w7357}, {Ptr(F::Word7359), w7359}, {Ptr(F::Word7363), w7363}});
}

PIBStatus CPIBAccessor_Caldra::GetGroup7357(uint16_t& w7357, uint16_t& w7359, uint16_t& w7363) const
{
    return GetFields<uint16_t, uint16_t, uint16_t>({Ptr(F::Word7357), Ptr(F::Word7359), Ptr(F::Word7363)}, w7357,
                                                   w7359, w7363);
}

PIBStatus CPIBAccessor_Caldra::SetPair7365(uint16_t a, uint16_t b)
{
    return SetFields({{Ptr(F::Word7365), a}, {Ptr(F::Word7367), b}});
}

PIBStatus CPIBAccessor_Caldra::GetPair7365(uint16_t& a, uint16_t& b) const
{
    return GetFields<uint16_t, uint16_t>({Ptr(F::Word7365), Ptr(F::Word7367)}, a, b);
}

PIBStatus CPIBAccessor_Caldra::SetPair7381(uint16_t a, uint16_t b)
{
    return SetFields({{Ptr(F::Word7381), a}, {Ptr(F::Word7383), b}});
}

PIBStatus CPIBAccessor_Caldra::GetPair7381(uint16_t& a, uint16_t& b) const
{
    return GetFields<uint16_t, uint16_t>({Ptr(F::Word7381), Ptr(F::Word7383)}, a, b);
}

PIBStatus CPIBAccessor_Caldra::SetBytes7397(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e)
{
    return SetFields({{Ptr(F::Byte7397), a & 0xFFu}, {Ptr(F::Byte7398), b & 0xFFu}, {Ptr(F::Byte7399), c & 0xFFu},
                      {Ptr(F::Byte7400), d & 0xFFu}, {Ptr(F::Byte7401), e & 0xFFu}});
}

PIBStatus CPIBAccessor_Caldra::GetBytes7397(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t& e) const
{
    return GetFields<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>(
        {Ptr(F::Byte7397), Ptr(F::Byte7398), Ptr(F::Byte7399), Ptr(F::Byte7400), Ptr(F::Byte7401)}, a, b, c, d, e);
}

PIBStatus CPIBAccessor_Caldra::SetWords7410(uint16_t a, uint16_t b, uint16_t c, uint16_t d)
{
    return SetFields({{Ptr(F::Word7410), a}, {Ptr(F::Word7412), b}, {Ptr(F::Word7414), c}, {Ptr(F::Word7416), d}});
}

PIBStatus CPIBAccessor_Caldra::GetWords7410(uint16_t& a, uint16_t& b, uint16_t& c, uint16_t& d) const
{
    return GetFields<uint16_t, uint16_t, uint16_t, uint16_t>(
        {Ptr(F::Word7410), Ptr(F::Word7412), Ptr(F::Word7414), Ptr(F::Word7416)}, a, b, c, d);
}

PIBStatus ApplyGroup7312(CPIBAccessor_Caldra& a, std::span<const uint8_t, 16> record)
{
    return a.ApplyRecord(kApply7312, 7312, record);
}

PIBStatus ApplyGroup7328(CPIBAccessor_Caldra& a, std::span<const uint8_t, 21> record)
{
    return a.ApplyRecord(kApply7328, 7328, record);
}

PIBStatus ApplyGroup7349(CPIBAccessor_Caldra& a, std::span<const uint8_t, 7> record)
{
    return a.ApplyRecord(kApply7349, 7349, record);
}

PIBStatus ApplyGroup7357(CPIBAccessor_Caldra& a, std::span<const uint8_t, 8> record)
{
    return a.ApplyRecord(kApply7357, 7357, record);
}

PIBStatus ApplyGroup7365(CPIBAccessor_Caldra& a, std::span<const uint8_t, 14> record)
{
    return a.ApplyRecord(kApply7365, 7365, record);
}

PIBStatus ApplyGroup7381(CPIBAccessor_Caldra& a, std::span<const uint8_t, 16> record)
{
    return a.ApplyRecord(kApply7381, 7381, record);
}

PIBStatus ApplyGroup7410(CPIBAccessor_Caldra& a, std::span<const uint8_t, 9> record)
{
    return a.ApplyRecord(kApply7410, 7410, record);
}

PIBStatus ApplyBits6017(CPIBAccessor_Caldra& a, uint8_t bits)
{
    const std::array<uint8_t, 1> record{bits};
    return a.ApplyRecord(kApply6017, 6017, record);
}

PIBStatus ApplyBytes7397(CPIBAccessor_Caldra& a, std::span<const uint8_t, 5> levels)
{
    return a.ApplyRecord(kApply7397, 7397, levels);
}

PIBStatus ApplyEntries6020(CPIBAccessor_Caldra& a, uint32_t count, std::span<const PibGroup6016::Raw28> entries,
                           uint32_t& applied)
{
    return PibGroup6016::ApplyEntries28(a, kCaldraGroup6016, count, entries, applied);
}

uint32_t ApplyEntries6020(CPIBAccessor_Caldra&, uint32_t count, std::span<const PibGroup6016::Raw28> entries,
                          std::span<sGroupEntry28> out)
{
    return PibGroup6016::CopyEntries28(kCaldraGroup6016, count, entries, out);
}

PIBStatus ApplyEntries6916(CPIBAccessor_Caldra& a, uint32_t count, std::span<const PibGroup6016::Raw8> entries,
                           uint32_t& applied)
{
    return PibGroup6016::ApplyEntries8(a, kCaldraGroup6016, count, entries, applied);
}

uint32_t ApplyEntries6916(CPIBAccessor_Caldra&, uint32_t count, std::span<const PibGroup6016::Raw8> entries,
                          std::span<sGroupEntry8> out)
{
    return PibGroup6016::CopyEntries8(kCaldraGroup6016, count, entries, out);
}

} // namespace halvex
