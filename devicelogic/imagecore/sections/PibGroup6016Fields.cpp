#include "devicelogic/imagecore/sections/PibGroup6016Fields.h"

namespace halvex {

namespace {

using F = PibGroup6016Field;

const PibField* P(const PibGroup6016Rows& r, F f)
{
    return &r[static_cast<size_t>(f)];
}

} // namespace

PIBStatus PibGroup6016Fields::SetBits(CPIBAccessorBase& a, const PibGroup6016Rows& r, bool bit7, bool bit6, bool bit5,
                                      uint32_t low5)
{
    return a.SetFields({{P(r, F::R1_7), bit7}, {P(r, F::R1_6), bit6}, {P(r, F::R1_5), bit5},
                        {P(r, F::R1Low), low5 & 0x1Fu}});
}

PIBStatus PibGroup6016Fields::GetBits(const CPIBAccessorBase& a, const PibGroup6016Rows& r, bool& bit7, bool& bit6,
                                      bool& bit5, uint32_t& low5)
{
    return a.GetFields<bool, bool, bool, uint32_t>({P(r, F::R1_7), P(r, F::R1_6), P(r, F::R1_5), P(r, F::R1Low)},
                                                   bit7, bit6, bit5, low5);
}

PIBStatus PibGroup6016Fields::SetQuarterBytes(CPIBAccessorBase& a, const PibGroup6016Rows& r,
                                              std::span<const uint8_t, 4> record)
{
    const PibField q0 = PibRaw(At(r, F::R1296));
    const PibField q1 = PibRaw(At(r, F::R1297));
    const PibField q3 = PibRaw(At(r, F::R1299));
    return a.SetFields({{&q0, record[0]}, {&q1, record[1]}, {&q3, record[3]}});
}

PIBStatus PibGroup6016Fields::GetQuarterBytes(const CPIBAccessorBase& a, const PibGroup6016Rows& r,
                                              std::span<uint8_t, 4> record)
{
    const PibField q0 = PibRaw(At(r, F::R1296));
    const PibField q1 = PibRaw(At(r, F::R1297));
    const PibField q3 = PibRaw(At(r, F::R1299));
    return a.GetFields<uint8_t, uint8_t, uint8_t>({&q0, &q1, &q3}, record[0], record[1], record[3]);
}

PIBStatus PibGroup6016Fields::SetQuarters(CPIBAccessorBase& a, const PibGroup6016Rows& r, uint32_t qa, uint32_t qb)
{
    return SetPair(a, r, F::R1296, F::R1297, qa, qb);
}

PIBStatus PibGroup6016Fields::GetQuarters(const CPIBAccessorBase& a, const PibGroup6016Rows& r, uint32_t& qa,
                                          uint32_t& qb)
{
    return GetPair(a, r, F::R1296, F::R1297, qa, qb);
}

PIBStatus PibGroup6016Fields::SetBytes1300(CPIBAccessorBase& a, const PibGroup6016Rows& r, uint8_t b0, uint8_t b1,
                                           bool flag)
{
    return a.SetFields({{P(r, F::R1300), b0}, {P(r, F::R1301), b1}, {P(r, F::R1302), flag}});
}

PIBStatus PibGroup6016Fields::GetBytes1300(const CPIBAccessorBase& a, const PibGroup6016Rows& r, uint32_t& b0,
                                           uint32_t& b1, bool& flag)
{
    return a.GetFields<uint32_t, uint32_t, bool>({P(r, F::R1300), P(r, F::R1301), P(r, F::R1302)}, b0, b1, flag);
}

PIBStatus PibGroup6016Fields::SetPair(CPIBAccessorBase& a, const PibGroup6016Rows& r, F first, F second, uint32_t v1,
                                      uint32_t v2)
{
    return a.SetFields({{P(r, first), v1}, {P(r, second), v2}});
}

PIBStatus PibGroup6016Fields::SetGroup1313(CPIBAccessorBase& a, const PibGroup6016Rows& r, uint16_t w0, uint16_t w1,
                                           uint16_t w2, uint32_t v0, uint32_t v1, uint16_t w3, uint16_t w4)
{
    return a.SetFields({{P(r, F::R1313), w0}, {P(r, F::R1315), w1}, {P(r, F::R1317), w2}, {P(r, F::R1321), v0},
                        {P(r, F::R1325), v1}, {P(r, F::R1329), w3}, {P(r, F::R1331), w4}});
}

PIBStatus PibGroup6016Fields::GetGroup1313(const CPIBAccessorBase& a, const PibGroup6016Rows& r, uint16_t& w0,
                                           uint16_t& w1, uint16_t& w2, uint32_t& v0, uint32_t& v1, uint16_t& w3,
                                           uint16_t& w4)
{
    return a.GetFields<uint16_t, uint16_t, uint16_t, uint32_t, uint32_t, uint16_t, uint16_t>(
        {P(r, F::R1313), P(r, F::R1315), P(r, F::R1317), P(r, F::R1321), P(r, F::R1325), P(r, F::R1329),
         P(r, F::R1331)},
        w0, w1, w2, v0, v1, w3, w4);
}

PIBStatus PibGroup6016Fields::SetGroup1341(CPIBAccessorBase& a, const PibGroup6016Rows& r, uint16_t w0, uint16_t w1,
                                           uint16_t w2)
{
    return a.SetFields({{P(r, F::R1341), w0}, {P(r, F::R1343), w1}, {P(r, F::R1347), w2}});
}

PIBStatus PibGroup6016Fields::GetGroup1341(const CPIBAccessorBase& a, const PibGroup6016Rows& r, uint16_t& w0,
                                           uint16_t& w1, uint16_t& w2)
{
    return a.GetFields<uint16_t, uint16_t, uint16_t>({P(r, F::R1341), P(r, F::R1343), P(r, F::R1347)}, w0, w1, w2);
}

PIBStatus PibGroup6016Fields::SetWords1394(CPIBAccessorBase& a, const PibGroup6016Rows& r, uint16_t w0, uint16_t w1,
                                           uint16_t w2, uint16_t w3)
{
    return a.SetFields({{P(r, F::R1394), w0}, {P(r, F::R1396), w1}, {P(r, F::R1398), w2}, {P(r, F::R1400), w3}});
}

PIBStatus PibGroup6016Fields::GetWords1394(const CPIBAccessorBase& a, const PibGroup6016Rows& r, uint16_t& w0,
                                           uint16_t& w1, uint16_t& w2, uint16_t& w3)
{
    return a.GetFields<uint16_t, uint16_t, uint16_t, uint16_t>(
        {P(r, F::R1394), P(r, F::R1396), P(r, F::R1398), P(r, F::R1400)}, w0, w1, w2, w3);
}

PIBStatus PibGroup6016Fields::ApplyBits(CPIBAccessorBase& a, const PibGroup6016Rows& r, uint8_t bits)
{
    const std::array rows{At(r, F::R1_7), At(r, F::R1_6), At(r, F::R1_5), At(r, F::R1Low)};
    const std::array<uint8_t, 1> record{bits};
    return a.ApplyRecord(rows, rows[0].offset, record);
}

PIBStatus PibGroup6016Fields::ApplyRecord1296(CPIBAccessorBase& a, const PibGroup6016Rows& r,
                                              std::span<const uint8_t, 16> record)
{
    // The quarter bytes go in as stored, as SetQuarterBytes takes them.
    const std::array rows{PibRaw(At(r, F::R1296)), PibRaw(At(r, F::R1297)), PibRaw(At(r, F::R1299)),
                          At(r, F::R1298_0),       At(r, F::R1298_1),       At(r, F::R1300),
                          At(r, F::R1301),         At(r, F::R1302),         At(r, F::R1303_0),
                          At(r, F::R1304),         At(r, F::R1308)};
    return a.ApplyRecord(rows, rows[0].offset, record);
}

PIBStatus PibGroup6016Fields::ApplyRecord1312(CPIBAccessorBase& a, const PibGroup6016Rows& r,
                                              std::span<const uint8_t, 21> record)
{
    const std::array rows{At(r, F::R1319), At(r, F::R1312), At(r, F::R1313), At(r, F::R1315), At(r, F::R1317),
                          At(r, F::R1321), At(r, F::R1325), At(r, F::R1329), At(r, F::R1331)};
    return a.ApplyRecord(rows, At(r, F::R1312).offset, record);
}

PIBStatus PibGroup6016Fields::ApplyRecord1333(CPIBAccessorBase& a, const PibGroup6016Rows& r,
                                              std::span<const uint8_t, 6> record)
{
    const std::array rows{At(r, F::R1337), At(r, F::R1333), At(r, F::R1335)};
    return a.ApplyRecord(rows, At(r, F::R1333).offset, record);
}

PIBStatus PibGroup6016Fields::ApplyRecord1349(CPIBAccessorBase& a, const PibGroup6016Rows& r,
                                              std::span<const uint8_t, 14> record)
{
    const std::array rows{At(r, F::R1353), At(r, F::R1349), At(r, F::R1351), At(r, F::R1355), At(r, F::R1357)};
    return a.ApplyRecord(rows, At(r, F::R1349).offset, record);
}

PIBStatus PibGroup6016Fields::ApplyRecord1365(CPIBAccessorBase& a, const PibGroup6016Rows& r,
                                              std::span<const uint8_t, 16> record)
{
    const std::array rows{At(r, F::R1369), At(r, F::R1365), At(r, F::R1367), At(r, F::R1371),
                          At(r, F::R1373), At(r, F::R1379), At(r, F::R1380)};
    return a.ApplyRecord(rows, At(r, F::R1365).offset, record);
}

PIBStatus PibGroup6016Fields::ApplyRecord1341(CPIBAccessorBase& a, const PibGroup6016Rows& r,
                                              std::span<const uint8_t, 8> record)
{
    const std::array rows{At(r, F::R1345), At(r, F::R1341), At(r, F::R1343), At(r, F::R1347)};
    return a.ApplyRecord(rows, At(r, F::R1341).offset, record);
}

PIBStatus PibGroup6016Fields::ApplyRecord1394(CPIBAccessorBase& a, const PibGroup6016Rows& r,
                                              std::span<const uint8_t, 9> record)
{
    const std::array rows{At(r, F::R1402), At(r, F::R1394), At(r, F::R1396), At(r, F::R1398), At(r, F::R1400)};
    return a.ApplyRecord(rows, At(r, F::R1394).offset, record);
}

} // namespace halvex
