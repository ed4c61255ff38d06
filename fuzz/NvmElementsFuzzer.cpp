// Element lists (the manifest of an NVM image) over arbitrary bytes, placed
// anywhere in a stream: lookups, reads, writes and appends by input.
//
// Input: a u16 list base, a u16 list length, u8 operation count, the
// operations with their arguments, then the rest as the stream's bytes.
// Oracles: nothing outside the list's own range ever changes; a refused
// write or append changes nothing; a found element lies inside the list.

#include <vector>

#include "common/FuzzInput.h"
#include "devicelogic/imagecore/CCStreamAccessStrategy_MemoryBuffer.h"
#include "devicelogic/imagecore/CNvmElementList.h"

using halvex::CNvmElementList;
using halvex::sNvmElementRef;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::FuzzInput in(data, size);
    const uint32_t base = in.U16();
    const uint32_t length = in.Bool() ? in.U16() : in.U32();
    const uint32_t operations = in.U8() % 16;
    struct Operation {
        uint8_t kind;
        uint32_t type;
        uint32_t offset;
        std::vector<uint8_t> bytes;
        sNvmElementRef ref;
    };
    std::vector<Operation> ops(operations);
    for (auto& op : ops) {
        op.kind = in.U8() % 7;
        op.type = in.U8() % 20;
        op.offset = in.Bool() ? in.U8() : in.U32();
        op.bytes = in.SizedCopy(1024);
        op.ref = {in.U8() % 20u, in.Bool() ? in.U16() : in.U32(), in.Bool() ? in.U16() : in.U32()};
    }
    const auto rest = in.Rest();
    std::vector<uint8_t> bytes(rest.begin(), rest.end());

    halvex::CCStreamAccessStrategy_MemoryBuffer stream(std::span<uint8_t>(bytes.data(), bytes.size()));
    CNvmElementList list;
    const bool placed = list.Init(stream, base, length);
    FUZZ_CHECK(placed == (uint64_t{base} + length <= bytes.size()), "a list placed outside its stream, or refused inside");
    std::vector<sNvmElementRef> found;
    for (auto& op : ops) {
        const std::vector<uint8_t> before = bytes;
        sNvmElementRef ref = found.empty() || (op.type & 1) != 0 ? op.ref : found[op.offset % found.size()];
        bool done = false;
        bool writes = false;
        switch (op.kind) {
        case 0:
            done = list.Find(op.type, ref);
            if (done) {
                FUZZ_CHECK(ref.type == op.type, "found an element of another type");
                FUZZ_CHECK(uint64_t{ref.offset} + halvex::kNvmElementHeaderSize + ref.length <= list.Length(),
                           "found element past the list's end");
                found.push_back(ref);
            }
            break;
        case 1:
            done = list.Read(ref, op.offset, op.bytes);
            break;
        case 2:
            done = list.ReadAll(ref, op.bytes);
            break;
        case 3:
            writes = true;
            done = list.Write(ref, op.offset, op.bytes);
            break;
        case 4:
            writes = true;
            done = list.WriteAll(ref, op.bytes);
            break;
        default:
            writes = true;
            done = list.Append(op.type, op.bytes).has_value();
            FUZZ_CHECK(list.Used() <= list.Length(), "appended past the list's end");
            break;
        }
        if (!writes || !done) {
            FUZZ_CHECK(bytes == before, "a read or a refused write changed the stream");
        } else {
            FUZZ_CHECK(fuzz::SameOutside(bytes, before, list.Base(), list.Length()), "a write left the list");
        }
    }
    return 0;
}
