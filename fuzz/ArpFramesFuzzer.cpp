// Fuzz target: ARP and RARP frames as the raw-frame callback gets them, on
// an interface whose assignment state the input also chooses. A frame reads
// back to the same 42 bytes it was read from; whatever arrives, the used
// lists stay sorted without repeats, no address is cached for two access
// points, and only the cached address ever leaves in a RARP reply.
//
// Input: a state byte (probe running, an address cached, a batch cursor),
// then the frame from its destination MAC on.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "common/FuzzInput.h"
#include "devicelogic/logic/accesspoint/APFakes.h"
#include "devicelogic/logic/accesspoint/ArpFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 2000) {
        return 0;
    }
    const uint8_t state = data[0];
    const std::span<const uint8_t> frame(data + 1, size - 1);

    if (const auto arp = ParseArpFrame(frame)) {
        const auto again = BuildArpFrame(*arp);
        FUZZ_CHECK(std::equal(again.begin(), again.end(), frame.begin()),
                   "an ARP frame does not build back to its bytes");
    }

    const _MacAddress ap = aptest::Mac(0x00, 0x1B, 0x21, 0x0B, 0x00, 0x10);
    aptest::APWorld world;
    sNICInfoEx& nic = world.nic;
    nic.probeState = (state & 1) ? kProbeRunning : kProbeIdle;
    nic.lastProbeTime = (state & 2) ? 99 : 0;
    nic.subnetCursors[aptest::IP(192, 168, 1, 0)] = state >> 2;
    if (state & 4) {
        nic.assignedIps[ap.ToString()] = aptest::IP(192, 168, 1, 3);
    }
    {
        sDeviceInfoEx record;
        record.apMac = ap;
        std::lock_guard lock(world.apLock);
        world.sessions.Insert(record)->record.telnet.nic = &nic;
    }

    const _MacAddress destination = frame.size() >= 6 ? _MacAddress(frame.data()) : _MacAddress();
    world.discovery.RawFrameCallBackFn(destination, frame);

    std::lock_guard lock(world.interfaces.GetLock());
    FUZZ_CHECK(nic.ipList.size() == nic.maskList.size(), "address and mask lists differ in length");
    for (const auto& [subnet, used] : nic.usedIps) {
        for (size_t i = 1; i < used.size(); ++i) {
            FUZZ_CHECK(used[i - 1].ip < used[i].ip, "a used list is not sorted without repeats");
        }
    }
    std::set<uint32_t> given;
    for (const auto& [key, address] : nic.assignedIps) {
        FUZZ_CHECK(given.insert(address).second, "one address cached for two access points");
    }
    for (const auto& f : world.sent) {
        if (f.operation == RARP_REPLY) {
            FUZZ_CHECK(f.destination == ap && nic.assignedIps.count(ap.ToString()) == 1 &&
                       f.targetIp == nic.assignedIps[ap.ToString()],
                       "a RARP reply left with other than the cached address");
        } else {
            FUZZ_CHECK(f.operation == ARP_REQUEST && f.senderIp == 0,
                       "a frame other than a RARP reply or an address probe left");
        }
    }
    return 0;
}
