#include "devicelogic/imagecore/ImageChecksum.h"

#include "devicelogic/imagecore/ByteOrder.h"

namespace halvex {

uint32_t AccumulateImageChecksum(uint32_t seed, const uint8_t* data, size_t count)
{
    uint32_t sum = seed;
    for (size_t i = 0; i < count; ++i) {
        sum ^= LoadLe32(data + 4 * i);
    }
    return sum;
}

uint32_t ComputeImageChecksum(const uint8_t* data, size_t count)
{
    return ~AccumulateImageChecksum(0, data, count);
}

bool VerifyImageChecksum(const uint8_t* data, size_t count, uint32_t expected)
{
    return ComputeImageChecksum(data, count) == expected;
}

bool StoreImageChecksumInRecord(std::span<uint8_t> record, size_t fieldOffset)
{
    if (!RangeInside(fieldOffset, 4, record.size())) {
        return false;
    }
    StoreLe32(record.data() + fieldOffset, 0);
    StoreLe32(record.data() + fieldOffset, ComputeImageChecksum(record));
    return true;
}

bool VerifyImageChecksumInRecord(std::span<const uint8_t> record, size_t fieldOffset)
{
    if (fieldOffset % 4 != 0 || !RangeInside(fieldOffset, 4, record.size() / 4 * 4)) {
        return false;
    }
    // With the field holding NOT of the XOR of the other words, the XOR of
    // all words is all ones, so the checksum over the whole record is 0.
    return ComputeImageChecksum(record) == 0;
}

} // namespace halvex
