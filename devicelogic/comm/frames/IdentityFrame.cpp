#include "devicelogic/comm/frames/IdentityFrame.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr size_t kTlvStart = 14;
constexpr size_t kChassisValue = 43; // subtype + 40 text bytes + 2 zero bytes
constexpr size_t kPortValue = 5;
constexpr size_t kTtlValue = 2;
constexpr size_t kAddressValue = 14;
constexpr size_t kFixedTlvs = (2 + kChassisValue) + (2 + kPortValue) + (2 + kTtlValue);
constexpr size_t kEndTlv = 2;

enum LldpTlv : uint8_t {
    kTlvEnd = 0,
    kTlvChassisId = 1,
    kTlvPortId = 2,
    kTlvTtl = 3,
    kTlvSystemDescription = 6,
    kTlvManagementAddress = 8,
};

class Writer {
public:
    explicit Writer(std::vector<uint8_t>& frame) : m_frame(frame) {}

    void Byte(uint8_t v) { m_frame[m_at++] = v; }
    void Bytes(std::span<const uint8_t> v)
    {
        std::copy(v.begin(), v.end(), m_frame.begin() + static_cast<std::ptrdiff_t>(m_at));
        m_at += v.size();
    }
    void Mac(const _MacAddress& mac) { Bytes(mac.addr); }
    // Type in the upper seven bits, the 9-bit length across both bytes.
    void TlvHeader(LldpTlv type, size_t length)
    {
        Byte(static_cast<uint8_t>((type << 1) | ((length >> 8) & 1)));
        Byte(static_cast<uint8_t>(length));
    }
    void Skip(size_t n) { m_at += n; }
    size_t At() const { return m_at; }

private:
    std::vector<uint8_t>& m_frame;
    size_t m_at = 0;
};

} // namespace

bool HasIPAddress(std::span<const uint32_t> addresses)
{
    return std::any_of(addresses.begin(), addresses.end(), [](uint32_t a) { return a != 0; });
}

size_t IdentityAddressCapacity(size_t textLength)
{
    const size_t text = std::min(textLength, kIdentityTextMax);
    const size_t room = kIdentityFrameLength - kTlvStart - kFixedTlvs - (2 + text) - kEndTlv;
    return room / (2 + kAddressValue);
}

std::vector<uint8_t> BuildIdentityFrameBytes(const IdentityFields& fields)
{
    std::vector<uint8_t> frame(kIdentityFrameLength, 0);
    Writer w(frame);
    w.Mac(fields.destination);
    w.Mac(fields.source);
    w.Byte(kEtherTypeLldp >> 8);
    w.Byte(kEtherTypeLldp & 0xFF);

    // Chassis ID, locally assigned: 40 characters and two zero bytes.
    char chassis[41];
    const uint8_t* m = fields.lanMac.addr;
    std::snprintf(chassis, sizeof chassis, "LAN-MAC=%02x:%02x:%02x:%02x:%02x:%02x#IDENT=%08X", m[0], m[1], m[2],
                  m[3], m[4], m[5], static_cast<unsigned>(fields.processId));
    w.TlvHeader(kTlvChassisId, kChassisValue);
    w.Byte(6);
    w.Bytes(std::span(reinterpret_cast<const uint8_t*>(chassis), 40));
    w.Skip(2);

    // Port ID, locally assigned.
    static constexpr uint8_t kPort[] = {'Z', 'E', 'M', ' '};
    w.TlvHeader(kTlvPortId, kPortValue);
    w.Byte(5);
    w.Bytes(kPort);

    w.TlvHeader(kTlvTtl, kTtlValue);
    w.Byte(0);
    w.Byte(6);

    const std::string_view text = fields.text.substr(0, kIdentityTextMax);
    const size_t count = std::min(fields.addresses.size(), IdentityAddressCapacity(text.size()));
    for (size_t i = 0; i < count; ++i) {
        const uint32_t a = fields.addresses[i];
        w.TlvHeader(kTlvManagementAddress, kAddressValue);
        w.Byte(5); // address string length: subtype and four bytes
        w.Byte(1); // IPv4
        w.Byte(static_cast<uint8_t>(a >> 24));
        w.Byte(static_cast<uint8_t>(a >> 16));
        w.Byte(static_cast<uint8_t>(a >> 8));
        w.Byte(static_cast<uint8_t>(a));
        w.Skip(1 + 4); // interface numbering subtype and number: 0
        w.Byte(2);     // object identifier length, two zero bytes follow
        w.Skip(2);
    }

    w.TlvHeader(kTlvSystemDescription, text.size());
    w.Bytes(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    w.TlvHeader(kTlvEnd, 0);
    return frame;
}
