#pragma once
// sPIBBuffer: a parameter block in memory, written to or read from a device;
// the caller owns it, a read replaces its data.

#include <cstdint>
#include <vector>

struct sPIBBuffer {
    int32_t chipId = -1;        // DeviceChipId of the device the block belongs to (set by a read)
    int32_t capacity = 0;       // size of data
    int32_t length = 0;         // bytes of the block: to write, or read
    std::vector<uint8_t> data;  // at least `length` bytes
};
