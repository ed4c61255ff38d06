// The hand-built filter program, run by libpcap's own interpreter, and the
// plain check used on sends and after capture must agree with it.

#include "DeviceServerModule/CaptureFilter.h"

#include <vector>

#include <gtest/gtest.h>
#include <pcap/pcap.h>

namespace {

std::vector<std::uint8_t> FrameOfType(std::size_t length, std::uint16_t type, std::size_t typeAt = 12)
{
    std::vector<std::uint8_t> frame(length, 0xAB);
    if (typeAt + 2 <= length) {
        frame[typeAt] = static_cast<std::uint8_t>(type >> 8);
        frame[typeAt + 1] = static_cast<std::uint8_t>(type & 0xFF);
    }
    return frame;
}

TEST(CaptureFilter, AcceptsExactlyTheFourTypes)
{
    auto tagged = FrameOfType(64, 0x8100);
    tagged[16] = 0x88;
    tagged[17] = 0xE1;
    const struct {
        const char* name;
        std::vector<std::uint8_t> frame;
        bool accepted;
    } kCases[] = {
        {"HomePlug AV", FrameOfType(60, 0x88E1), true},
        {"LLDP", FrameOfType(60, 0x88CC), true},
        {"ARP", FrameOfType(42, 0x0806), true},
        {"RARP", FrameOfType(60, 0x8035), true},
        {"IPv4", FrameOfType(60, 0x0800), false},
        {"IPv6", FrameOfType(60, 0x86DD), false},
        {"type bytes swapped", FrameOfType(60, 0xE188), false},
        {"VLAN-tagged HomePlug AV", tagged, false},
        {"too short for a type", FrameOfType(13, 0x88E1), false},
    };
    std::vector<bpf_insn> program(capture::kFilterProgram.begin(), capture::kFilterProgram.end());
    bpf_program compiled{static_cast<u_int>(program.size()), program.data()};
    ASSERT_TRUE(bpf_validate(compiled.bf_insns, static_cast<int>(compiled.bf_len)));
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto size = static_cast<u_int>(c.frame.size());
        const u_int verdict = bpf_filter(compiled.bf_insns, c.frame.data(), size, size);
        EXPECT_EQ(verdict != 0, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(verdict, 0xFFFFFFFFu);   // the whole frame
        }
        EXPECT_EQ(capture::IsCapturedFrame(c.frame), c.accepted);
    }
}

} // namespace
