// Fuzz target: an LLDP frame as the raw-frame callback gets it. The TLV walk
// stays inside the frame, an announcement carries at most 255 bytes of text
// and no 0.0.0.0, and discovery lists only access points of one of our
// interfaces, with their interface set.
//
// Input: one byte choosing the destination (ours, another client's, the LLDP
// multicast address), then the frame from its source MAC on (the EtherType
// is set to LLDP).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/FuzzInput.h"
#include "devicelogic/logic/accesspoint/APFakes.h"
#include "devicelogic/logic/accesspoint/LldpFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 2000) {
        return 0;
    }
    const _MacAddress issued = aptest::Mac(0x02, 0x1B, 0x21, 0x0A, 0x00, 0x10);
    const _MacAddress destinations[] = {issued, aptest::Mac(0x02, 9, 9, 9, 9, 9),
                                        aptest::Mac(0x01, 0x80, 0xC2, 0x00, 0x00, 0x0E)};
    const _MacAddress& destination = destinations[data[0] % 3];
    std::vector<uint8_t> frame(std::begin(destination.addr), std::end(destination.addr));
    frame.insert(frame.end(), data + 1, data + size);
    if (frame.size() >= 14) {
        frame[12] = 0x88;
        frame[13] = 0xCC;
    }

    sLldpAnnouncement ap;
    if (ParseAPAnnouncement(frame, ap) == eLldpVerdict::Accepted) {
        FUZZ_CHECK(ap.text.size() <= kLldpTextMax, "announcement text longer than allowed");
        for (const uint32_t a : ap.addresses) {
            FUZZ_CHECK(a != 0, "announcement carries 0.0.0.0");
        }
    }
    for (uint8_t type = 0; type < 128; type += 6) {
        for (int n = 1; n <= 3; ++n) {
            if (const auto tlv = FindLLDPTLV(frame, type, n)) {
                FUZZ_CHECK(tlv->data() >= frame.data() && tlv->data() + tlv->size() <= frame.data() + frame.size(),
                           "a TLV found outside the frame");
            }
        }
    }

    aptest::APWorld world;
    FUZZ_CHECK(world.discovery.RawFrameCallBackFn(destination, frame) == (frame.size() >= 14 ? 0 : 1),
               "callback result does not follow the frame's length");

    std::vector<sDeviceInfoEx> list;
    world.discovery.GetLocalAPDeviceList(list);
    FUZZ_CHECK(list.size() <= 1, "more than one access point listed");
    for (const auto& listed : list) {
        FUZZ_CHECK(destination == issued, "an access point listed from a frame not sent to our interface");
        FUZZ_CHECK(listed.telnet.nic == &world.nic, "a listed access point without its interface");
        FUZZ_CHECK(listed.textLength >= 0 && listed.textLength <= 255, "a listed text length outside 0 to 255");
    }
    return 0;
}
