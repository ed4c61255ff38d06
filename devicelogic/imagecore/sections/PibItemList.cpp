#include "devicelogic/imagecore/sections/PibItemList.h"

#include "devicelogic/imagecore/ByteOrder.h"

namespace halvex {

namespace {

bool ItemValid(std::span<const uint8_t> item, const PibItemRules& rules, bool wideType)
{
    const uint32_t type = LoadLe32(item.data());
    const uint8_t* value = item.data() + 4;
    switch (type) {
    case 1:
        return value[0] <= rules.byteLimit;
    case 2:
        return LoadLe16(value) != 0;
    case 4:
    case 8:
    case 16:
    case 32:
    case 64:
        return true;
    case 128:
        return rules.kind128 == PibItemKind128::AnyValue ||
               (rules.kind128 == PibItemKind128::ByteLimited && value[0] <= rules.byteLimit);
    case kItemTypeWide:
        return wideType && LoadLe32(value) != 0;
    default:
        return false;
    }
}

} // namespace

bool CheckItemEntry(std::span<const uint8_t> entry, const PibItemRules& rules, bool wideType)
{
    // Every item must fit its entry, value bytes included.
    if (entry.size() < rules.entrySize || rules.itemSize < 8 ||
        uint64_t{rules.itemSize} * kItemsPerEntry > rules.itemCountOffset ||
        uint64_t{rules.itemCountOffset} + 4 > rules.entrySize) {
        return false;
    }
    const uint32_t count = LoadLe32(entry.data() + rules.itemCountOffset);
    if (count > kItemsPerEntry) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (!ItemValid(entry.subspan(i * rules.itemSize, rules.itemSize), rules, wideType)) {
            return false;
        }
    }
    return true;
}

bool CheckItemList(std::span<const uint8_t> block, const PibTable& t, const PibItemRules& rules, bool wideType)
{
    if (!RangeInside(t.countOffset, t.countWidth, block.size()) ||
        !RangeInside(t.firstEntry, uint64_t{t.entrySize} * t.capacity, block.size()) || t.entrySize < rules.entrySize) {
        return false;
    }
    const uint32_t count = LoadLeN(block.data() + t.countOffset, t.countWidth);
    if (count > t.capacity) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (!CheckItemEntry(block.subspan(t.firstEntry + i * t.entrySize, t.entrySize), rules, wideType)) {
            return false;
        }
    }
    return true;
}

} // namespace halvex
