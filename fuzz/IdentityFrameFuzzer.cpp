// The identity frame built from outside values: the system description
// (any bytes, any length) and the interface's address list (any count).
//
// Input: three MACs, a process id, a u8 address count and the addresses,
// then the rest as the description.
// Oracles: the frame is 1514 bytes of well-formed LLDP ending in an end TLV;
// it carries every address that fits beside the description, in order, and
// the description cut to 255 bytes.

#include <string_view>
#include <vector>

#include "common/FuzzInput.h"
#include "devicelogic/comm/frames/IdentityFrame.h"
#include "devicelogic/comm/LldpTlvs.h"

namespace {

constexpr uint8_t kTlvManagementAddress = 8;
constexpr uint8_t kTlvSystemDescription = 6;

_MacAddress MacFrom(fuzz::FuzzInput& in)
{
    _MacAddress mac;
    for (auto& b : mac.addr) {
        b = in.U8();
    }
    return mac;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::FuzzInput in(data, size);
    IdentityFields fields;
    fields.destination = MacFrom(in);
    fields.source = MacFrom(in);
    fields.lanMac = MacFrom(in);
    fields.processId = in.U32();
    std::vector<uint32_t> addresses(in.U8());
    for (auto& a : addresses) {
        a = in.U32();
    }
    const auto rest = in.Rest();
    const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
    fields.addresses = addresses;
    fields.text = text;

    const auto frame = BuildIdentityFrameBytes(fields);
    FUZZ_CHECK(frame.size() == kIdentityFrameLength, "identity frame of another length");
    const auto tlvs = commtest::WalkLldp(frame);
    FUZZ_CHECK(tlvs.has_value(), "identity frame is not well-formed LLDP");

    const std::string_view kept = text.substr(0, kIdentityTextMax);
    std::vector<uint32_t> carried;
    size_t descriptions = 0;
    for (const auto& tlv : *tlvs) {
        if (tlv.type == kTlvManagementAddress) {
            FUZZ_CHECK(tlv.value.size() == 14, "management address TLV of another length");
            carried.push_back((uint32_t{tlv.value[2]} << 24) | (uint32_t{tlv.value[3]} << 16) |
                              (uint32_t{tlv.value[4]} << 8) | tlv.value[5]);
        } else if (tlv.type == kTlvSystemDescription) {
            ++descriptions;
            FUZZ_CHECK(std::string_view(reinterpret_cast<const char*>(tlv.value.data()), tlv.value.size()) == kept,
                       "description differs from the text cut to 255 bytes");
        }
    }
    FUZZ_CHECK(descriptions == 1, "not exactly one description");
    const size_t expected = std::min(addresses.size(), IdentityAddressCapacity(text.size()));
    FUZZ_CHECK(carried.size() == expected, "addresses dropped that fit, or carried that do not");
    FUZZ_CHECK(std::equal(carried.begin(), carried.end(), addresses.begin()), "addresses out of order");
    return 0;
}
