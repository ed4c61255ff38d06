#include "devicelogic/imagecore/CPIBAccessorBase.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include <string.h> // explicit_bzero

#include "devicelogic/imagecore/ByteOrder.h"
#include "devicelogic/imagecore/CCStreamAccessStrategy_MemoryBuffer.h"
#include "devicelogic/imagecore/CKeyDerivation.h"
#include "devicelogic/imagecore/CNvmElementList.h"
#include "devicelogic/imagecore/CNvmImageView.h"

namespace halvex {

namespace {

constexpr std::string_view kFirmwareMarker = "VELT";
constexpr size_t kFirmwareScanPositions = 0x10000;
constexpr size_t kFirmwareMarkerSpan = 20; // bytes a hit reads: p .. p + 19

uint32_t FieldMask(const PibField& f)
{
    return f.bits >= 32 ? 0xFFFFFFFFu : ((1u << f.bits) - 1u) << f.shift;
}

} // namespace

std::array<uint8_t, kPibNidSize> DeriveNid(std::span<const uint8_t, kPibKeySize> nmk, uint32_t level)
{
    std::array<uint8_t, kPibNidSize> nid{};
    CKeyDerivation kd;
    kd.DeriveNIDHash(nmk);
    std::copy_n(kd.Digest().begin(), nid.size(), nid.begin());
    nid[6] = static_cast<uint8_t>(nid[6] >> 4);
    SetNidSecurityLevel(nid, level);
    return nid;
}

// ---- model -------------------------------------------------------------

void CPIBAccessorBase::Reset()
{
    m_block = {};
    m_valid = false;
    m_nvmLength = 0;
    m_nvmChecksum = 0;
    m_nvmVersion = {};
}

PIBStatus CPIBAccessorBase::Attach(std::span<uint8_t> block)
{
    m_block = block.data() != nullptr ? block : std::span<uint8_t>{};
    return Validate();
}

PibVersion CPIBAccessorBase::BlockVersion() const
{
    if (Constants().source == PibBlockSource::NvmImage) {
        return {m_nvmVersion[0], m_nvmVersion[1]};
    }
    // A buffer too short to hold the version reads as version 0.0.
    return {m_block.size() > 0 ? m_block[0] : uint8_t{0}, m_block.size() > 1 ? m_block[1] : uint8_t{0}};
}

uint64_t CPIBAccessorBase::BlockLength() const
{
    if (Constants().source == PibBlockSource::NvmImage) {
        return m_nvmLength;
    }
    return m_block.size() >= 6 ? LoadLe16(m_block.data() + 4) : 0;
}

bool CPIBAccessorBase::VersionIsFamilys() const
{
    const PibVersion v = BlockVersion();
    return v.major == Constants().version.major && v.minor == Constants().version.minor;
}

// The stated length must be the family's, and the buffer must really hold it.
bool CPIBAccessorBase::LengthIsFamilys() const
{
    return BlockLength() == Constants().length && m_block.size() >= Constants().length;
}

PIBStatus CPIBAccessorBase::Validate()
{
    if (!IsAttached()) {
        return PIBStatus::PIB_NO_IMAGE;
    }
    m_valid = false;
    if (!VersionIsFamilys()) {
        return PIBStatus::PIB_VERSION_MISMATCH;
    }
    if (!LengthIsFamilys()) {
        return PIBStatus::PIB_WRONG_LENGTH;
    }
    const std::span<const uint8_t> block = m_block.first(Constants().length);
    if (m_family->validator != nullptr && !m_family->validator(block)) {
        return PIBStatus::PIB_IMAGE_INVALID;
    }
    if (m_family->crossRule != nullptr && !m_family->crossRule(block)) {
        return PIBStatus::PIB_IMAGE_INVALID;
    }
    m_valid = true;
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBAccessorBase::CheckState() const
{
    if (!IsAttached()) {
        return PIBStatus::PIB_NO_IMAGE;
    }
    if (!VersionIsFamilys()) {
        return PIBStatus::PIB_WRONG_VERSION;
    }
    if (!LengthIsFamilys()) {
        return PIBStatus::PIB_WRONG_LENGTH;
    }
    if (!m_valid) {
        return PIBStatus::PIB_NOT_VALIDATED;
    }
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBAccessorBase::GetPIBVersion(uint32_t& out) const
{
    if (!IsAttached()) {
        return PIBStatus::PIB_NO_IMAGE;
    }
    if (Constants().source == PibBlockSource::NvmImage) {
        out = LoadLe32(m_nvmVersion.data());
    } else {
        std::array<uint8_t, 4> head{};
        std::copy_n(m_block.begin(), std::min<size_t>(m_block.size(), head.size()), head.begin());
        out = LoadLe32(head.data());
    }
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBAccessorBase::Gate(PibGate gate) const
{
    if (gate == PibGate::State) {
        return CheckState();
    }
    if (!IsAttached()) {
        return PIBStatus::PIB_NO_IMAGE;
    }
    const PibVersion minimum = gate == PibGate::FirstMinimum ? Constants().firstMinimum : Constants().secondMinimum;
    return PibVersionAtLeast(BlockVersion(), minimum) ? PIBStatus::PIB_OK : PIBStatus::PIB_WRONG_VERSION;
}

bool CPIBAccessorBase::Fits(uint32_t offset, uint32_t width) const
{
    return RangeInside(offset, width, m_block.size());
}

std::span<uint8_t> CPIBAccessorBase::Bytes(uint32_t offset, uint32_t width) const
{
    return Fits(offset, width) ? m_block.subspan(offset, width) : std::span<uint8_t>{};
}

PIBStatus CPIBAccessorBase::AreaBytes(uint32_t offset, uint32_t width, std::span<uint8_t>& place) const
{
    if (!IsAttached()) {
        return PIBStatus::PIB_NO_IMAGE;
    }
    const std::span<uint8_t> found = Bytes(offset, width);
    if (found.empty()) {
        return PIBStatus::PIB_WRONG_LENGTH;
    }
    place = found;
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBAccessorBase::GatedBytes(uint32_t offset, uint32_t width, std::span<uint8_t>& place, PibGate gate) const
{
    if (const PIBStatus s = Gate(gate); s != PIBStatus::PIB_OK) {
        return s;
    }
    const std::span<uint8_t> found = Bytes(offset, width);
    if (found.empty()) {
        return PIBStatus::PIB_WRONG_LENGTH;
    }
    place = found;
    return PIBStatus::PIB_OK;
}

// ---- field engine ----------------------------------------------------------

bool CPIBAccessorBase::FieldFits(const PibField& f) const
{
    return RangeInside(f.offset, PibFieldExtent(f), m_block.size()) && (f.presence == 0 || Fits(f.presence, 1));
}

PIBStatus CPIBAccessorBase::GateAndFit(const PibField& f, PibGate gate) const
{
    if (const PIBStatus s = Gate(gate); s != PIBStatus::PIB_OK) {
        return s;
    }
    // Version-gated operations make no length test; a field outside the
    // real buffer is still never touched.
    return FieldFits(f) ? PIBStatus::PIB_OK : PIBStatus::PIB_WRONG_LENGTH;
}

PIBStatus CPIBAccessorBase::Accepts(const PibField& f, uint32_t v) const
{
    switch (f.kind) {
    case PibKind::Number:
        if (v < f.min || v > f.max || (f.step > 1 && v % f.step != 0)) {
            return PIBStatus::PIB_OUT_OF_RANGE;
        }
        return PIBStatus::PIB_OK;
    case PibKind::Bits:
        return v < f.min || v > f.max ? PIBStatus::PIB_OUT_OF_RANGE : PIBStatus::PIB_OK;
    case PibKind::Flag:
    case PibKind::FlagNonZero:
    case PibKind::FlagCoded:
    case PibKind::Bit:
    case PibKind::Quarter:
        return PIBStatus::PIB_OK;
    case PibKind::Bytes:
    case PibKind::Address:
    case PibKind::Map:
    case PibKind::Text:
        break;
    }
    return PIBStatus::PIB_OUT_OF_RANGE;
}

PIBStatus CPIBAccessorBase::AcceptsBytes(const PibField& f, std::span<const uint8_t> src) const
{
    if ((f.kind != PibKind::Bytes && f.kind != PibKind::Address) || src.size() != f.width) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    if (f.kind == PibKind::Address) {
        const std::span<const uint8_t, 6> mac = src.first<6>();
        const PibMac zero{};
        const auto reserved = std::span(kPibReservedMacs).first(3);
        if (MacEquals(mac, zero) || std::any_of(reserved.begin(), reserved.end(),
                                                [&](const PibMac& r) { return MacEquals(mac, r); })) {
            return PIBStatus::PIB_OUT_OF_RANGE;
        }
    }
    return PIBStatus::PIB_OK;
}

void CPIBAccessorBase::Store(const PibField& f, uint32_t v)
{
    uint8_t* p = m_block.data() + f.offset;
    switch (f.kind) {
    case PibKind::Number:
        // A given 0 means the row's value (or, where it keeps, the stored one).
        if (v == 0 && f.zeroAs != 0) {
            if (f.zeroKeeps && LoadLeN(p, f.width) != 0) {
                break;
            }
            v = f.zeroAs;
        }
        StoreLeN(p, f.width, v);
        break;
    case PibKind::Flag:
    case PibKind::FlagNonZero:
        StoreLeN(p, f.width, v != 0 ? 1 : 0);
        break;
    case PibKind::FlagCoded:
        *p = static_cast<uint8_t>(v != 0 ? f.max : f.min);
        break;
    case PibKind::Quarter:
        *p = static_cast<uint8_t>(v >> 2);
        break;
    case PibKind::Bit:
    case PibKind::Bits: {
        const uint32_t value = f.kind == PibKind::Bit ? (v != 0 ? 1u : 0u) : v;
        const uint32_t mask = FieldMask(f);
        StoreLeN(p, f.width, (LoadLeN(p, f.width) & ~mask) | ((value << f.shift) & mask));
        break;
    }
    case PibKind::Bytes:
    case PibKind::Address:
    case PibKind::Map:
    case PibKind::Text:
        return;
    }
    if (f.presence != 0) {
        m_block[f.presence] = 1;
    }
}

uint32_t CPIBAccessorBase::Load(const PibField& f) const
{
    const uint8_t* p = m_block.data() + f.offset;
    switch (f.kind) {
    case PibKind::Number: {
        const uint32_t v = LoadLeN(p, f.width);
        return v == 0 && f.zeroAs != 0 ? f.zeroAs : v;
    }
    case PibKind::Flag:
        return LoadLeN(p, f.width) == 1 ? 1 : 0;
    case PibKind::FlagNonZero:
        return LoadLeN(p, f.width) != 0 ? 1 : 0;
    case PibKind::FlagCoded:
        return *p == f.max ? 1 : 0;
    case PibKind::Quarter:
        return 4u * *p;
    case PibKind::Bit:
    case PibKind::Bits:
        return (LoadLeN(p, f.width) & FieldMask(f)) >> f.shift;
    case PibKind::Bytes:
    case PibKind::Address:
    case PibKind::Map:
    case PibKind::Text:
        break;
    }
    return 0;
}

PIBStatus CPIBAccessorBase::SetField(const PibField& f, uint32_t v, PibGate gate)
{
    if (const PIBStatus s = GateAndFit(f, gate); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (const PIBStatus s = Accepts(f, v); s != PIBStatus::PIB_OK) {
        return s;
    }
    Store(f, v);
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBAccessorBase::GetField(const PibField& f, uint32_t& out, PibGate gate) const
{
    const PIBStatus s = ReadField(f, out, gate);
    if (s != PIBStatus::PIB_OK && f.clearOnRefusal) {
        out = 0;
    }
    return s;
}

PIBStatus CPIBAccessorBase::ReadField(const PibField& f, uint32_t& out, PibGate gate) const
{
    if (const PIBStatus s = GateAndFit(f, gate); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (f.kind == PibKind::Bytes || f.kind == PibKind::Address || f.kind == PibKind::Map ||
        f.kind == PibKind::Text) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    // An optional field reads as absent while its presence byte is not 1.
    if (f.presence != 0 && m_block[f.presence] != 1) {
        return PIBStatus::PIB_FIELD_ABSENT;
    }
    out = Load(f);
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBAccessorBase::GetField(const PibField& f, bool& out, PibGate gate) const
{
    uint32_t v = 0;
    const PIBStatus s = GetField(f, v, gate);
    if (s == PIBStatus::PIB_OK || f.clearOnRefusal) {
        out = v != 0;
    }
    return s;
}

PIBStatus CPIBAccessorBase::SetText(const PibField& f, std::string_view text, PibGate gate)
{
    if (const PIBStatus s = GateAndFit(f, gate); s != PIBStatus::PIB_OK) {
        return s;
    }
    const size_t length = std::min(text.find('\0'), text.size());
    if (f.kind != PibKind::Text || length > f.max) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    const std::span<uint8_t> field = m_block.subspan(f.offset, f.width);
    if (!f.keepTail) {
        std::fill(field.begin(), field.end(), uint8_t{0});
    }
    std::copy_n(text.begin(), length, field.begin());
    field[length] = 0;
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBAccessorBase::GetText(const PibField& f, std::string_view& text, PibGate gate) const
{
    if (const PIBStatus s = GateAndFit(f, gate); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (f.kind != PibKind::Text) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    // Bounded by the field: a text without a terminator never reads on.
    const std::span<const uint8_t> field = m_block.subspan(f.offset, f.width);
    const auto end = std::find(field.begin(), field.end(), uint8_t{0});
    if (end == field.end()) {
        return PIBStatus::PIB_BAD_INDEX;
    }
    text = std::string_view(reinterpret_cast<const char*>(field.data()), static_cast<size_t>(end - field.begin()));
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBAccessorBase::SetField(const PibField& f, std::span<const uint8_t> src, PibGate gate)
{
    if (const PIBStatus s = GateAndFit(f, gate); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (const PIBStatus s = AcceptsBytes(f, src); s != PIBStatus::PIB_OK) {
        return s;
    }
    std::memmove(m_block.data() + f.offset, src.data(), f.width);
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBAccessorBase::GetField(const PibField& f, std::span<uint8_t> dst, PibGate gate) const
{
    if (const PIBStatus s = GateAndFit(f, gate); s != PIBStatus::PIB_OK) {
        return s;
    }
    if ((f.kind != PibKind::Bytes && f.kind != PibKind::Address) || dst.size() != f.width) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    std::memmove(dst.data(), m_block.data() + f.offset, f.width);
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBAccessorBase::IsFieldSet(const PibField& f, PibGate gate) const
{
    uint32_t v = 0;
    const PIBStatus s = GetField(f, v, gate);
    if (s != PIBStatus::PIB_OK) {
        return s;
    }
    return v != 0 ? PIBStatus::PIB_OK : PIBStatus::PIB_FIELD_ABSENT;
}

PIBStatus CPIBAccessorBase::IsFieldEqual(const PibField& f, uint32_t value, PibGate gate) const
{
    uint32_t v = 0;
    if (const PIBStatus s = GetField(f, v, gate); s != PIBStatus::PIB_OK) {
        return s;
    }
    return v == value ? PIBStatus::PIB_OK : PIBStatus::PIB_FIELD_ABSENT;
}

PIBStatus CPIBAccessorBase::SetElement(const PibField& f, uint32_t index, uint32_t v, PibGate gate)
{
    if (const PIBStatus s = Gate(gate); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (index >= f.count) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    return SetField(PibElement(f, index), v, gate);
}

PIBStatus CPIBAccessorBase::GetElement(const PibField& f, uint32_t index, uint32_t& out, PibGate gate) const
{
    if (const PIBStatus s = Gate(gate); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (index >= f.count) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    return GetField(PibElement(f, index), out, gate);
}

namespace {

// Field `index` of a map as (byte, shift, mask) inside its bytes.
struct MapPlace {
    uint32_t byte;
    uint32_t shift;
    uint32_t mask;
};

std::optional<MapPlace> PlaceInMap(const PibField& f, uint32_t index)
{
    if (f.kind != PibKind::Map || uint64_t{index} * f.bits >= uint64_t{8} * f.width) {
        return std::nullopt;
    }
    const uint32_t bit = index * f.bits;
    return MapPlace{bit / 8, bit % 8, (1u << f.bits) - 1u};
}

} // namespace

PIBStatus CPIBAccessorBase::SetMapField(const PibField& f, uint32_t index, uint32_t v, PibGate gate)
{
    if (const PIBStatus s = GateAndFit(f, gate); s != PIBStatus::PIB_OK) {
        return s;
    }
    const std::optional<MapPlace> place = PlaceInMap(f, index);
    if (!place || v < f.min || v > f.max) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    uint8_t& byte = m_block[f.offset + place->byte];
    byte = static_cast<uint8_t>((byte & ~(place->mask << place->shift)) | ((v & place->mask) << place->shift));
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBAccessorBase::GetMapField(const PibField& f, uint32_t index, uint32_t& out, PibGate gate) const
{
    if (const PIBStatus s = GateAndFit(f, gate); s != PIBStatus::PIB_OK) {
        return s;
    }
    const std::optional<MapPlace> place = PlaceInMap(f, index);
    if (!place) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    out = (m_block[f.offset + place->byte] >> place->shift) & place->mask;
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBAccessorBase::SetMask(const PibField& f, uint32_t mask, bool on, PibGate gate)
{
    if (const PIBStatus s = GateAndFit(f, gate); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (f.kind != PibKind::Number) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    uint8_t* p = m_block.data() + f.offset;
    const uint32_t word = LoadLeN(p, f.width);
    StoreLeN(p, f.width, on ? (word | mask) : (word & ~mask));
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBAccessorBase::GetMask(const PibField& f, uint32_t mask, bool& out, PibGate gate) const
{
    if (const PIBStatus s = GateAndFit(f, gate); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (f.kind != PibKind::Number) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    out = (LoadLeN(m_block.data() + f.offset, f.width) & mask) != 0;
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBAccessorBase::SetFields(std::span<const PibWrite> writes, PibGate gate)
{
    if (const PIBStatus s = Gate(gate); s != PIBStatus::PIB_OK) {
        return s;
    }
    for (const PibWrite& w : writes) {
        if (w.field == nullptr || !FieldFits(*w.field)) {
            return PIBStatus::PIB_WRONG_LENGTH;
        }
    }
    for (const PibWrite& w : writes) {
        const PibField& f = *w.field;
        const bool bytes = f.kind == PibKind::Bytes || f.kind == PibKind::Address;
        if (const PIBStatus s = bytes ? AcceptsBytes(f, w.bytes) : Accepts(f, w.value); s != PIBStatus::PIB_OK) {
            return s;
        }
    }
    for (const PibWrite& w : writes) {
        const PibField& f = *w.field;
        if (f.kind == PibKind::Bytes || f.kind == PibKind::Address) {
            std::memmove(m_block.data() + f.offset, w.bytes.data(), f.width);
        } else {
            Store(f, w.value);
        }
    }
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBAccessorBase::ReadNumbers(std::span<const PibField* const> rows, std::span<uint32_t> values) const
{
    if (const PIBStatus s = CheckState(); s != PIBStatus::PIB_OK) {
        return s;
    }
    for (const PibField* f : rows) {
        if (!FieldFits(*f)) {
            return PIBStatus::PIB_WRONG_LENGTH;
        }
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        values[i] = Load(*rows[i]);
    }
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBAccessorBase::ApplyRecord(std::span<const PibField> rows, uint32_t recordBase,
                                        std::span<const uint8_t> record, PibGate gate)
{
    constexpr size_t kMaxRows = 16;
    std::array<PibWrite, kMaxRows> writes{};
    if (rows.size() > kMaxRows) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        const PibField& f = rows[i];
        if (f.offset < recordBase || !RangeInside(f.offset - recordBase, f.width, record.size())) {
            return PIBStatus::PIB_OUT_OF_RANGE;
        }
        const std::span<const uint8_t> at = record.subspan(f.offset - recordBase, f.width);
        writes[i].field = &f;
        switch (f.kind) {
        case PibKind::Bytes:
        case PibKind::Address:
            writes[i].bytes = at;
            break;
        case PibKind::Bit:
        case PibKind::Bits:
            writes[i].value = (LoadLeN(at.data(), f.width) & FieldMask(f)) >> f.shift;
            break;
        default:
            writes[i].value = LoadLeN(at.data(), f.width);
            break;
        }
    }
    return SetFields(std::span<const PibWrite>(writes.data(), rows.size()), gate);
}

// ---- counted tables ----------------------------------------------------------

// The count and every slot lie inside the attached buffer.
bool CPIBAccessorBase::TableFits(const PibTable& t) const
{
    return Fits(t.countOffset, t.countWidth) &&
           RangeInside(t.firstEntry, uint64_t{t.entrySize} * t.capacity, m_block.size());
}

PIBStatus CPIBAccessorBase::TableGate(const PibTable& t, PibGate gate) const
{
    if (const PIBStatus s = Gate(gate); s != PIBStatus::PIB_OK) {
        return s;
    }
    return TableFits(t) ? PIBStatus::PIB_OK : PIBStatus::PIB_WRONG_LENGTH;
}

uint32_t CPIBAccessorBase::StoredCount(const PibTable& t) const
{
    return LoadLeN(m_block.data() + t.countOffset, t.countWidth);
}

// The entries an indexed call may reach: never more than the table holds.
uint32_t CPIBAccessorBase::UsedCount(const PibTable& t) const
{
    return std::min(StoredCount(t), t.capacity);
}

std::span<uint8_t> CPIBAccessorBase::Slot(const PibTable& t, uint32_t index) const
{
    return m_block.subspan(t.firstEntry + uint64_t{index} * t.entrySize, t.entrySize);
}

void CPIBAccessorBase::ResetSlot(const PibTable& t, uint32_t index)
{
    const std::span<uint8_t> slot = Slot(t, index);
    if (t.reset != nullptr) {
        t.reset(slot);
    } else {
        std::fill(slot.begin(), slot.end(), uint8_t{0});
    }
}

PIBStatus CPIBAccessorBase::TableAdd(const PibTable& t, std::span<const uint8_t> entry, PibGate gate)
{
    if (const PIBStatus s = TableGate(t, gate); s != PIBStatus::PIB_OK) {
        return s;
    }
    const uint32_t count = StoredCount(t);
    if (count >= t.capacity) {
        return t.full;
    }
    if (entry.size() != t.entrySize || (t.valid != nullptr && !t.valid(entry))) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    std::memmove(Slot(t, count).data(), entry.data(), t.entrySize);
    StoreLeN(m_block.data() + t.countOffset, t.countWidth, count + 1);
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBAccessorBase::TableSet(const PibTable& t, uint32_t index, std::span<const uint8_t> entry, PibGate gate)
{
    if (const PIBStatus s = TableGate(t, gate); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (index >= UsedCount(t)) {
        return t.badIndex;
    }
    if (entry.size() != t.entrySize || (t.valid != nullptr && !t.valid(entry))) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    std::memmove(Slot(t, index).data(), entry.data(), t.entrySize);
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBAccessorBase::TableGet(const PibTable& t, uint32_t index, std::span<uint8_t> entry, PibGate gate) const
{
    if (const PIBStatus s = TableGate(t, gate); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (index >= UsedCount(t)) {
        return t.badIndex;
    }
    if (entry.size() != t.entrySize) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    std::memmove(entry.data(), Slot(t, index).data(), t.entrySize);
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBAccessorBase::TableRemove(const PibTable& t, uint32_t index, PibGate gate)
{
    if (const PIBStatus s = TableGate(t, gate); s != PIBStatus::PIB_OK) {
        return s;
    }
    const uint32_t count = UsedCount(t);
    if (index >= count) {
        return t.badIndex;
    }
    const uint64_t behind = uint64_t{count - 1 - index} * t.entrySize;
    if (behind > 0) {
        std::memmove(Slot(t, index).data(), Slot(t, index + 1).data(), behind);
    }
    ResetSlot(t, count - 1);
    StoreLeN(m_block.data() + t.countOffset, t.countWidth, count - 1);
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBAccessorBase::TableCount(const PibTable& t, uint32_t& count, PibGate gate) const
{
    if (const PIBStatus s = TableGate(t, gate); s != PIBStatus::PIB_OK) {
        return s;
    }
    count = StoredCount(t);
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBAccessorBase::TableClear(const PibTable& t)
{
    if (!IsAttached()) {
        return PIBStatus::PIB_NO_IMAGE;
    }
    if (!TableFits(t)) {
        return PIBStatus::PIB_WRONG_LENGTH;
    }
    if (t.clear == PibTableClear::ZeroSlots) {
        const std::span<uint8_t> slots = m_block.subspan(t.firstEntry, uint64_t{t.entrySize} * t.capacity);
        std::fill(slots.begin(), slots.end(), uint8_t{0});
    }
    StoreLeN(m_block.data() + t.countOffset, t.countWidth, 0);
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBAccessorBase::TableEntry(const PibTable& t, uint32_t index, std::span<uint8_t>& entry,
                                       PibGate gate) const
{
    if (const PIBStatus s = TableGate(t, gate); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (index >= UsedCount(t)) {
        entry = {};
        return t.badIndex;
    }
    entry = Slot(t, index);
    return PIBStatus::PIB_OK;
}

// ---- common header ----------------------------------------------------------

PIBStatus CPIBAccessorBase::SetMacAddress(std::span<const uint8_t, 6> mac)
{
    return SetMacAddressGated(mac, PibGate::State, Constants().header.reservedMacCount);
}

// The version-gated form refuses only the first three reserved addresses, in
// every family.
PIBStatus CPIBAccessorBase::SetMacAddressCompat(std::span<const uint8_t, 6> mac)
{
    return SetMacAddressGated(mac, PibGate::FirstMinimum, 3);
}

PIBStatus CPIBAccessorBase::SetMacAddressGated(std::span<const uint8_t, 6> mac, PibGate gate, size_t reservedCount)
{
    const PibField& f = H(PibHeaderField::MacAddress);
    if (const PIBStatus s = GateAndFit(f, gate); s != PIBStatus::PIB_OK) {
        return s;
    }
    const auto reserved = std::span(kPibReservedMacs).first(reservedCount);
    const bool isReserved = std::any_of(reserved.begin(), reserved.end(), [&](const PibMac& r) {
        return MacEquals(mac, r);
    });
    if (IsMulticastMac(mac) || isReserved) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    return SetField(f, mac, gate);
}

PIBStatus CPIBAccessorBase::SetNMKGated(std::span<const uint8_t, 16> key, uint32_t securityLevel, PibGate gate)
{
    const PibField& nmk = H(PibHeaderField::NMK);
    if (const PIBStatus s = GateAndFit(nmk, gate); s != PIBStatus::PIB_OK) {
        return s;
    }
    // The NID and the family's marker are written too: all must fit first.
    const PibHeaderRules& rules = Constants().header;
    if (!Fits(H(PibHeaderField::NID).offset, kPibNidSize) || !Fits(rules.nidMarkerOffset, rules.nidMarkerWidth)) {
        return PIBStatus::PIB_WRONG_LENGTH;
    }
    if (securityLevel > 1) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    const std::span<uint8_t, 16> stored = m_block.subspan(nmk.offset).first<16>();
    const bool keyChanged = KeyDiffers(stored, key);
    std::memmove(stored.data(), key.data(), key.size());
    UpdateNID(securityLevel, keyChanged);
    return PIBStatus::PIB_OK;
}

// Runs after every NMK store: the NID derived from the stored key, written
// (and the family's marker cleared) only when something changed.
void CPIBAccessorBase::UpdateNID(uint32_t securityLevel, bool keyChanged)
{
    const PibField& nmkField = H(PibHeaderField::NMK);
    std::array<uint8_t, kPibKeySize> key{};
    std::copy_n(m_block.begin() + nmkField.offset, key.size(), key.begin());
    std::array<uint8_t, kPibNidSize> nid = DeriveNid(key, securityLevel);
    explicit_bzero(key.data(), key.size());

    const std::span<uint8_t, kPibNidSize> stored = m_block.subspan(H(PibHeaderField::NID).offset).first<kPibNidSize>();
    if (keyChanged || NidDiffers(nid, stored)) {
        CopyNid(stored, nid);
        const PibHeaderRules& rules = Constants().header;
        StoreLeN(m_block.data() + rules.nidMarkerOffset, rules.nidMarkerWidth, 0);
    }
    explicit_bzero(nid.data(), nid.size());
}

PIBStatus CPIBAccessorBase::SetNID(std::span<const uint8_t, 7> nid)
{
    const PibField& f = H(PibHeaderField::NID);
    if (const PIBStatus s = GateAndFit(f, PibGate::State); s != PIBStatus::PIB_OK) {
        return s;
    }
    // Bits 4-5 hold the level (0 or 1); bits 6-7 lie outside the 54 bits.
    if ((nid[6] & 0xE0) != 0) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    return SetField(f, nid);
}

PIBStatus CPIBAccessorBase::SetByte257(uint32_t v, bool alsoSetFlag256)
{
    const PibField& f = H(PibHeaderField::Byte257);
    if (const PIBStatus s = GateAndFit(f, PibGate::State); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (v > f.max) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    (void)SetField(f, v);
    if (alsoSetFlag256) {
        (void)SetField(H(PibHeaderField::Flag256), 1u);
    }
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBAccessorBase::SetOptionalMacGated(bool present, std::span<const uint8_t, 6> mac, PibGate gate)
{
    const PibField& flag = H(PibHeaderField::OptionalMacFlag);
    const PibField& addr = H(PibHeaderField::OptionalMac);
    if (const PIBStatus s = GateAndFit(addr, gate); s != PIBStatus::PIB_OK) {
        return s;
    }
    (void)SetField(flag, present, gate);
    (void)SetField(addr, mac, gate);
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBAccessorBase::GetOptionalMac(std::span<uint8_t, 6> mac) const
{
    if (const PIBStatus s = IsFieldSet(H(PibHeaderField::OptionalMacFlag)); s != PIBStatus::PIB_OK) {
        return s;
    }
    return GetField(H(PibHeaderField::OptionalMac), mac);
}

PIBStatus CPIBAccessorBase::GetFlag265(bool& out) const
{
    const PIBStatus s = GetField(H(PibHeaderField::Flag265), out);
    if (s != PIBStatus::PIB_OK) {
        out = false;
    }
    return s;
}

const CPIBAccessorBase::KeyModeRows CPIBAccessorBase::kMode266Rows{
    &HeaderField(PibHeaderField::Mode266), &HeaderField(PibHeaderField::Block268), &HeaderField(PibHeaderField::Flag267)};

PIBStatus CPIBAccessorBase::SetKeyMode(const KeyModeRows& rows, uint32_t mode, std::span<const uint8_t, 16> key,
                                       PibGate gate)
{
    // The mode, the key and the flag may be written together: all must fit.
    if (const PIBStatus s = GateAndFit(*rows.key, gate); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (!FieldFits(*rows.mode) || !FieldFits(*rows.flag)) {
        return PIBStatus::PIB_WRONG_LENGTH;
    }
    if (mode > rows.mode->max) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    (void)SetField(*rows.mode, mode, gate);
    if (mode != 0) {
        (void)SetField(*rows.key, key, gate);
    } else {
        const std::array<uint8_t, 16> zeros{};
        (void)SetField(*rows.key, zeros, gate);
        (void)SetField(*rows.flag, 0u, gate);
    }
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBAccessorBase::GetKeyMode(const KeyModeRows& rows, uint32_t& mode, std::span<uint8_t, 16> key,
                                       PibGate gate) const
{
    if (const PIBStatus s = GateAndFit(*rows.key, gate); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (!FieldFits(*rows.mode)) {
        return PIBStatus::PIB_WRONG_LENGTH;
    }
    (void)GetField(*rows.mode, mode, gate);
    (void)GetField(*rows.key, key, gate);
    return PIBStatus::PIB_OK;
}

PIBStatus CPIBAccessorBase::SetKeyModeFlag(const KeyModeRows& rows, bool on, PibGate gate)
{
    if (const PIBStatus s = GateAndFit(*rows.flag, gate); s != PIBStatus::PIB_OK) {
        return s;
    }
    if (!FieldFits(*rows.mode)) {
        return PIBStatus::PIB_WRONG_LENGTH;
    }
    if (on && Load(*rows.mode) == 0) {
        return PIBStatus::PIB_OUT_OF_RANGE;
    }
    return SetField(*rows.flag, on, gate);
}

PIBStatus CPIBAccessorBase::SetOptionalPair(const PibField& flag, const PibField& first, const PibField& second,
                                            bool enable, uint16_t a, uint16_t b)
{
    if (!enable) {
        return SetField(flag, false);
    }
    return SetFields({{&first, a}, {&second, b}, {&flag, 1}});
}

PIBStatus CPIBAccessorBase::GetOptionalPair(const PibField& flag, const PibField& first, const PibField& second,
                                            uint16_t& a, uint16_t& b) const
{
    if (const PIBStatus s = GetFields<uint16_t, uint16_t>({&first, &second}, a, b); s != PIBStatus::PIB_OK) {
        return s;
    }
    return IsFieldSet(flag);
}

bool CPIBAccessorBase::CheckFirmwareCompatibility(std::span<const uint8_t> image, bool& found) const
{
    if (!IsAttached()) {
        return false;
    }
    const PibVersion version = BlockVersion();
    const size_t positions = image.size() >= kFirmwareMarkerSpan
                                 ? std::min(kFirmwareScanPositions, image.size() - kFirmwareMarkerSpan + 1)
                                 : 0;
    for (size_t p = 0; p < positions; ++p) {
        if (std::memcmp(image.data() + p, kFirmwareMarker.data(), kFirmwareMarker.size()) != 0) {
            continue;
        }
        found = true;
        if (image[p + 12] == 'T') {
            return true;
        }
        const int first = static_cast<int>(image[p + 16]) - '0';
        const int second = static_cast<int>(image[p + 19]) - '0';
        return first == version.major && second == version.minor;
    }
    return false;
}

// ---- NVM families -------------------------------------------------------------

bool CPIBAccessorBase::ValidateNvmChain(CCStreamAccessStrategy& stream)
{
    return ::halvex::ValidateNvmChain(stream);
}

PIBStatus CPIBAccessorBase::LoadFromNvm(std::span<uint8_t> nvmImage, bool validateChain)
{
    CCStreamAccessStrategy_MemoryBuffer stream(nvmImage);
    if (validateChain && !ValidateNvmChain(stream)) {
        return PIBStatus::PIB_IMAGE_INVALID;
    }
    const CNvmImageView view(nvmImage);
    const auto manifest = view.First();
    if (!manifest) {
        return PIBStatus::PIB_IMAGE_INVALID;
    }
    CNvmElementList list;
    if (!list.Init(stream, manifest->header.imageOffset, manifest->header.imageLength)) {
        return PIBStatus::PIB_IMAGE_INVALID;
    }
    std::array<uint8_t, 4> value0{};
    std::array<uint8_t, 4> value1{};
    sNvmElementRef ref0;
    sNvmElementRef ref1;
    if (!list.Find(static_cast<uint32_t>(NvmElementType::VersionByte0), ref0) || !list.Read(ref0, 0, value0) ||
        !list.Find(static_cast<uint32_t>(NvmElementType::VersionByte1), ref1) || !list.Read(ref1, 0, value1)) {
        return PIBStatus::PIB_NOT_VALIDATED;
    }
    // The PIB is the image of the second header; it must start inside the
    // NVM image, or nothing is attached. A partial image (a device read hands
    // over only its first chunk) attaches the PIB bytes it holds: the record
    // keeps the stated length, so plain operations refuse it (7) and the
    // version-gated ones reach only fields inside the held bytes.
    const auto second = view.SecondHeader();
    if (!second || second->header.imageOffset >= nvmImage.size()) {
        return PIBStatus::PIB_IMAGE_INVALID;
    }
    const size_t held = std::min<size_t>(second->header.imageLength, nvmImage.size() - second->header.imageOffset);
    m_nvmVersion = {value0[0], value1[0], 0, 0};
    m_nvmLength = second->header.imageLength;
    m_nvmChecksum = second->header.imageChecksum;
    return Attach(nvmImage.subspan(second->header.imageOffset, held));
}

} // namespace halvex
