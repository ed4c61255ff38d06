// CPIBAccessor_Caldra: settings group 6016 and its group copies (the shared
// fields through the group component, the five levels Caldra's own).
#include "devicelogic/imagecore/caldra/CPIBAccessor_Caldra.h"

namespace halvex {

namespace {

using F = CaldraField6016;
using G = PibGroup6016Field;
using Fields = PibGroup6016Fields;

constexpr const PibField* Ptr(F f)
{
    return &kCaldraFields6016[static_cast<size_t>(f)];
}

constexpr const PibField& Ref(F f)
{
    return kCaldraFields6016[static_cast<size_t>(f)];
}

// The 7349 copy holds Caldra's byte 7355 behind the shared pair.
constexpr std::array kApply7349{Fields::At(kCaldraGroup6016Rows, G::R1337), Fields::At(kCaldraGroup6016Rows, G::R1333),
                                Fields::At(kCaldraGroup6016Rows, G::R1335), Ref(F::Byte7355)};
constexpr std::array kApply7397{Ref(F::Byte7397), Ref(F::Byte7398), Ref(F::Byte7399), Ref(F::Byte7400), Ref(F::Byte7401)};

} // namespace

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

PIBStatus ApplyGroup7312(CPIBAccessor_Caldra& a, std::span<const uint8_t, 16> record)
{
    return Fields::ApplyRecord1296(a, kCaldraGroup6016Rows, record);
}

PIBStatus ApplyGroup7328(CPIBAccessor_Caldra& a, std::span<const uint8_t, 21> record)
{
    return Fields::ApplyRecord1312(a, kCaldraGroup6016Rows, record);
}

PIBStatus ApplyGroup7349(CPIBAccessor_Caldra& a, std::span<const uint8_t, 7> record)
{
    return a.ApplyRecord(kApply7349, 7349, record);
}

PIBStatus ApplyGroup7357(CPIBAccessor_Caldra& a, std::span<const uint8_t, 8> record)
{
    return Fields::ApplyRecord1341(a, kCaldraGroup6016Rows, record);
}

PIBStatus ApplyGroup7365(CPIBAccessor_Caldra& a, std::span<const uint8_t, 14> record)
{
    return Fields::ApplyRecord1349(a, kCaldraGroup6016Rows, record);
}

PIBStatus ApplyGroup7381(CPIBAccessor_Caldra& a, std::span<const uint8_t, 16> record)
{
    return Fields::ApplyRecord1365(a, kCaldraGroup6016Rows, record);
}

PIBStatus ApplyGroup7410(CPIBAccessor_Caldra& a, std::span<const uint8_t, 9> record)
{
    return Fields::ApplyRecord1394(a, kCaldraGroup6016Rows, record);
}

PIBStatus ApplyBits6017(CPIBAccessor_Caldra& a, uint8_t bits)
{
    return Fields::ApplyBits(a, kCaldraGroup6016Rows, bits);
}

PIBStatus ApplyBytes7397(CPIBAccessor_Caldra& a, std::span<const uint8_t, 5> levels)
{
    return a.ApplyRecord(kApply7397, 7397, levels);
}

} // namespace halvex
