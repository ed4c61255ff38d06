// /proc/self/mountinfo as the mount check reads it: the mount point of the
// mount with a given number.
//
// Input: four bytes, the number looked for, then the rest as the text.
// Oracles: a point found comes from a line holding that number; a line of
// another number, added before the text, changes nothing; a line added for
// a number the text does not hold is found, its escapes undone.

#include <string>

#include "common/FuzzInput.h"
#include "platform/Mounts.h"

using fuzz::TextOf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::FuzzInput in(data, size);
    const std::uint64_t id = in.U32();
    const std::string text = TextOf(in.Rest());

    const std::optional<std::string> point = MountPointIn(text, id);
    if (point) {
        FUZZ_CHECK(text.find(std::to_string(id) + " ") != std::string::npos, "a point found where no line has the number");
    }
    const std::string other = std::to_string(id + 1) + " 1 0:1 / /elsewhere rw\n";
    FUZZ_CHECK(MountPointIn(other + text, id) == point, "a line of another number changed the answer");
    const std::uint64_t fresh = std::uint64_t{1} << 40;
    if (text.find(std::to_string(fresh)) == std::string::npos) {
        FUZZ_CHECK(MountPointIn(text + "\n" + std::to_string(fresh) + " 1 0:1 / /a\\040b rw\n", fresh) == "/a b",
                   "an added line not found, or its escape not undone");
    }
    return 0;
}
