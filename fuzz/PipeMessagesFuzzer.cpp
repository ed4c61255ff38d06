// Client messages as the device server reads them: each write of a client
// read in pipe-sized parts, cut into `_tlv` messages, and every payload
// parsed; frame messages go on to the send path over a fake capture layer.
// The answers the clients parse (registration reply, interface list) are
// parsed from the same messages.
//
// Input: a u32 peer process id, then writes, each a u16 length and bytes.
// Oracles: cutting a write in parts gives the messages of the whole write;
// every parsed payload stays inside its message and builds back to the
// same bytes; a registration name is accepted only as the peer's own; only
// frames of the four captured types, 60 to 1520 bytes, reach the adapter.

#include <algorithm>
#include <vector>

#include "DeviceServerModule/CDeviceServerWrapper.h"
#include "DeviceServerModule/CaptureFilter.h"
#include "DeviceServerModule/FakeMacClaims.h"
#include "DeviceServerModule/FakePcapWrapper.h"
#include "DeviceServerModule/protocol/CMessageCutter.h"
#include "DeviceServerModule/protocol/PipeProtocol.h"
#include "DeviceServerModule/protocol/sSpoofedMAC.h"
#include "common/FuzzInput.h"

namespace {

using Bytes = std::vector<uint8_t>;
using fuzz::Same;

// One interface, opened, with one MAC issued on it (02:11:22:33:44:55).
struct SendPath {
    SendPath()
    {
        pcap.devices = {{"eth0", "First port", true, Mac({0x00, 0x11, 0x22, 0x33, 0x44, 0x55}), true}};
        wrapper.OpenAdapters();
        (void)wrapper.AllocateSpoofedMAC(pcap.devices[0].mac, issued);
    }
    FakePcapWrapper pcap;
    CNetworkInterfaceManager adapters{pcap};
    FakeMacClaims claims;
    CDeviceServerWrapper wrapper{adapters, claims};
    _MacAddress issued;
};

SendPath& Path()
{
    static SendPath path;
    return path;
}

std::span<const uint8_t> AsBytes(const std::string& text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

void CheckRegistration(std::span<const uint8_t> payload, long pid)
{
    const auto name = ipc::ParseRegisterClient(payload);
    if (!name) {
        return;
    }
    FUZZ_CHECK(Same(AsBytes(*name), payload), "registration name differs from its payload");
    const auto message = ipc::BuildRegisterClient(*name);
    FUZZ_CHECK(message && Same(std::span(*message).subspan(ipc::kHeaderSize, payload.size()), payload),
               "registration does not build back");
    if (ipc::IsClientPipeNameOf(*name, pid)) {
        FUZZ_CHECK(*name == ipc::ClientPipeName(pid), "a name other than the peer's own accepted");
    }
    // The server's answer names the same pipe, and the client reads it back.
    const auto answer = ipc::BuildRegisterClientRsp(ipc::ServerPipeName(*name));
    const auto tlv = ipc::ParseMessage(answer);
    FUZZ_CHECK(tlv && ipc::ParseRegisterClientRsp(tlv->payload) == ipc::ServerPipeName(*name),
               "registration answer does not read back");
}

void CheckListen(std::span<const uint8_t> payload)
{
    const auto macs = ipc::ParseListenOnNics(payload);
    FUZZ_CHECK(macs.size() == payload.size() / 6, "listen set: not every whole MAC read");
    const auto message = ipc::BuildListenOnNics(macs);
    FUZZ_CHECK(Same(std::span(message).subspan(ipc::kHeaderSize, macs.size() * 6), payload.first(macs.size() * 6)),
               "listen set does not build back");
}

void CheckNicList(std::span<const uint8_t> payload)
{
    const auto records = ipc::ParseNicListRsp(payload);
    FUZZ_CHECK(records.size() == payload.size() / sSpoofedMAC::kSize, "interface list: not every record read");
    const auto message = ipc::BuildNicListRsp(records);
    const auto tlv = ipc::ParseMessage(message);
    const size_t kept = std::min(records.size(), ipc::kMaxNicRecords) * sSpoofedMAC::kSize;
    FUZZ_CHECK(tlv && Same(tlv->payload, payload.first(kept)), "interface list does not build back");
    for (const auto& record : records) {
        FUZZ_CHECK(sSpoofedMAC::GetText(record.name).size() <= sSpoofedMAC::kTextSize, "interface name too long");
    }
}

void CheckFrame(std::span<const uint8_t> payload)
{
    const auto body = ipc::ParseFrameMessage(payload);
    if (!body) {
        return;
    }
    FUZZ_CHECK(body->frame.size() <= ipc::kFrameAreaSize, "frame longer than the frame area");
    FUZZ_CHECK(body->frame.data() == payload.data() + ipc::kFrameHeaderSize &&
                   ipc::kFrameHeaderSize + body->frame.size() <= payload.size(),
               "frame outside its payload");
    const auto rebuilt = ipc::BuildFrameMessage(body->mac0, body->mac6, body->frame);
    const auto again = rebuilt ? ipc::ParseMessage(*rebuilt) : std::nullopt;
    const auto reparsed = again ? ipc::ParseFrameMessage(again->payload) : std::nullopt;
    FUZZ_CHECK(reparsed && Same(reparsed->frame, body->frame) && reparsed->mac6 == body->mac6,
               "frame message does not build back");

    // The server's send path for this message.
    SendPath& path = Path();
    const int result = path.wrapper.SendFrame(_MacAddress(std::span<const uint8_t, 6>(body->mac6)), body->frame);
    const auto sent = path.pcap.TakeSent();
    FUZZ_CHECK(sent.size() == (result == 0 ? 1u : 0u), "a send reported otherwise than it went");
    for (const auto& frame : sent) {
        FUZZ_CHECK(capture::IsCapturedFrame(frame.bytes), "a frame of another type reached the adapter");
        FUZZ_CHECK(frame.bytes.size() >= CNetworkInterfaceManager::kMinFrameLength &&
                       frame.bytes.size() <= ipc::kFrameAreaSize,
                   "a frame of a bad length reached the adapter");
        FUZZ_CHECK(std::equal(body->frame.begin(), body->frame.end(), frame.bytes.begin()), "frame changed on the way");
        FUZZ_CHECK(_MacAddress(std::span<const uint8_t, 6>(body->mac6)) == path.issued, "sent for a MAC never issued");
    }
}

void Handle(std::span<const uint8_t> message, long pid)
{
    const auto tlv = ipc::ParseMessage(message);
    FUZZ_CHECK(tlv && ipc::kOverhead + tlv->payload.size() == message.size(), "the cutter handed out a part");
    switch (tlv->type) {
    case IPC_REGISTER_CLIENT:
        CheckRegistration(tlv->payload, pid);
        break;
    case IPC_REGISTER_CLIENT_RSP:
        FUZZ_CHECK(ipc::ParseRegisterClientRsp(tlv->payload).size() <= tlv->payload.size(), "answer name too long");
        break;
    case IPC_LISTEN_ON_NICS_REQ:
        CheckListen(tlv->payload);
        break;
    case IPC_GET_NIC_LIST_RSP:
        CheckNicList(tlv->payload);
        break;
    case IPC_ETH_FRAME:
        CheckFrame(tlv->payload);
        break;
    default:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::FuzzInput in(data, size);
    const long pid = static_cast<long>(in.U32() & 0x7FFFFFFF);
    CMessageCutter cutter;
    while (!in.Empty()) {
        const auto write = in.Sized(ipc::kMaxMessageSize);
        // The server reads a write in parts of its pipe buffer's size.
        std::vector<Bytes> parted;
        for (size_t at = 0; at < write.size() || at == 0; at += ipc::kPipeBufferSize) {
            const auto part = write.subspan(at, std::min(ipc::kPipeBufferSize, write.size() - at));
            cutter.Feed(part, [&](std::span<const uint8_t> m) { parted.emplace_back(m.begin(), m.end()); });
        }
        // Bytes left at the end of a write belong to no later message.
        cutter.Reset();
        std::vector<Bytes> whole;
        const size_t used =
            CMessageCutter::SplitMessages(write, [&](std::span<const uint8_t> m) { whole.emplace_back(m.begin(), m.end()); });
        FUZZ_CHECK(used <= write.size(), "the cutter consumed more than it got");
        FUZZ_CHECK(parted == whole, "messages differ when the write comes in parts");
        for (const Bytes& message : whole) {
            Handle(message, pid);
        }
    }
    return 0;
}
