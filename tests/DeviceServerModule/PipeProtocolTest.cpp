// Golden bytes for every message shape, the checks on hostile payloads, and
// the stream cutter fed at every split point.

#include "DeviceServerModule/protocol/CMessageCutter.h"
#include "DeviceServerModule/protocol/PipeProtocol.h"
#include "DeviceServerModule/protocol/sSpoofedMAC.h"

#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Text(std::string_view s)
{
    return Bytes(s.begin(), s.end());
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

TEST(PipeProtocol, GoldenMessages)
{
    const ipc::MacBytes a{0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    const ipc::MacBytes b{0x00, 0x11, 0x22, 0x33, 0x44, 0x56};
    const std::vector<ipc::MacBytes> two{a, b};
    const struct {
        const char* name;
        Bytes built;
        Bytes expected;
    } kCases[] = {
        {"init request", ipc::BuildMessage(IPC_INIT_REQ).value(), {0x01, 0, 0, 0, 0, 0}},
        {"listen answer", ipc::BuildMessage(IPC_LISTEN_ON_NICS_RSP).value(), {0x06, 0, 0, 0, 0, 0}},
        {"register", ipc::BuildRegisterClient("ClientReadPipe1234").value(),
         Concat({{0x0C, 0x00, 0x12, 0x00}, Text("ClientReadPipe1234"), {0, 0}})},
        {"register answer", ipc::BuildRegisterClientRsp("ClientReadPipe1234Svr"),
         Concat({{0x0D, 0x00, 0x15, 0x00}, Text("ClientReadPipe1234Svr"), {0, 0}})},
        {"listen two", ipc::BuildListenOnNics(two),
         Concat({{0x05, 0x00, 0x0C, 0x00}, Bytes(a.begin(), a.end()), Bytes(b.begin(), b.end()), {0, 0}})},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.built, c.expected);
    }
    EXPECT_EQ(ipc::ServerPipeName(ipc::ClientPipeName(1234)), "ClientReadPipe1234Svr");
    EXPECT_EQ(ipc::MacToString(a), "00:11:22:33:44:55");
    EXPECT_EQ(ipc::MacToString(ipc::MacBytes{0xAB, 0xCD, 0xEF, 0x0a, 0x0b, 0xff}), "AB:CD:EF:0A:0B:FF");
}

TEST(PipeProtocol, FrameMessageLayout)
{
    const ipc::MacBytes nic{0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    const ipc::MacBytes dst{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    Bytes frame(42);
    std::iota(frame.begin(), frame.end(), 1);
    const Bytes msg = ipc::BuildFrameMessage(nic, dst, frame).value();

    ASSERT_EQ(msg.size(), 1540u);
    EXPECT_EQ(Bytes(msg.begin(), msg.begin() + 4), (Bytes{0x07, 0x00, 0xFE, 0x05}));
    EXPECT_EQ(Bytes(msg.begin() + 4, msg.begin() + 10), Bytes(nic.begin(), nic.end()));
    EXPECT_EQ(Bytes(msg.begin() + 10, msg.begin() + 16), Bytes(dst.begin(), dst.end()));
    EXPECT_EQ(msg[16], 42);
    EXPECT_EQ(msg[17], 0);
    EXPECT_EQ(Bytes(msg.begin() + 18, msg.begin() + 60), frame);
    EXPECT_TRUE(std::all_of(msg.begin() + 60, msg.end(), [](auto v) { return v == 0; }));

    const auto parsed = ipc::ParseFrameMessage(ipc::ParseMessage(msg)->payload).value();
    EXPECT_EQ(parsed.mac0, nic);
    EXPECT_EQ(parsed.mac6, dst);
    EXPECT_EQ(Bytes(parsed.frame.begin(), parsed.frame.end()), frame);

    EXPECT_FALSE(ipc::BuildFrameMessage(nic, dst, Bytes(1521)).has_value());
    EXPECT_TRUE(ipc::BuildFrameMessage(nic, dst, Bytes(1520)).has_value());
}

TEST(PipeProtocol, HostileFramePayloadsAreRefused)
{
    auto body = [](std::size_t length, std::uint16_t n) {
        Bytes p(length, 0xAA);
        if (length >= 14) {
            p[12] = static_cast<std::uint8_t>(n & 0xFF);
            p[13] = static_cast<std::uint8_t>(n >> 8);
        }
        return p;
    };
    const struct {
        const char* name;
        Bytes payload;
        bool ok;
    } kCases[] = {
        {"shorter than its header", body(13, 0), false},
        {"header only, n zero", body(14, 0), true},
        {"n beyond the payload", body(14 + 59, 60), false},
        {"n exactly the payload", body(14 + 60, 60), true},
        {"n above the frame area", body(2000, 1521), false},
        {"n at the frame area", body(1534, 1520), true},
        {"n huge", body(1534, 0xFFFF), false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ipc::ParseFrameMessage(c.payload).has_value(), c.ok);
    }
}

TEST(PipeProtocol, RegistrationNames)
{
    const struct {
        std::string name;
        long pid;
        bool ok;
    } kCases[] = {
        {"ClientReadPipe1234", 1234, true},
        {"ClientReadPipe1234", 1235, false},
        {"ClientReadPipe", 1234, false},
        {"ClientReadPipe01234", 1234, false},
        {"ClientReadPipe+1234", 1234, false},
        {"ClientReadPipe1234Svr", 1234, false},
        {"ClientReadPipe../../x", 1234, false},
        {"clientreadpipe1234", 1234, false},
        {"ClientReadPipe99999999999999999999", 1234, false},
        {"ClientReadPipe0", 0, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ipc::IsClientPipeNameOf(c.name, c.pid), c.ok);
    }

    EXPECT_EQ(ipc::ParseRegisterClient(Text("ClientReadPipe7")), "ClientReadPipe7");
    EXPECT_FALSE(ipc::ParseRegisterClient(Bytes(254, 'A')) == std::nullopt);
    EXPECT_FALSE(ipc::ParseRegisterClient(Bytes(255, 'A')).has_value());
    EXPECT_FALSE(ipc::ParseRegisterClient(Bytes{}).has_value());
    EXPECT_FALSE(ipc::ParseRegisterClient(Text(std::string("Client\0Pipe", 11))).has_value());
    EXPECT_FALSE(ipc::BuildRegisterClient(std::string(255, 'A')).has_value());
    // The answer's name ends at the first zero byte, as a client reads it.
    EXPECT_EQ(ipc::ParseRegisterClientRsp(Concat({Text("PipeSvr"), {0, 'x'}})), "PipeSvr");
}

// One read of the registration pipe as the server judges it; the refusal
// picks the line the server logs.
TEST(PipeProtocol, RegistrationReadsAndTheirRefusals)
{
    using ipc::RegistrationRefusal;
    const Bytes own = ipc::BuildRegisterClient("ClientReadPipe1234").value();
    const struct {
        const char* name;
        Bytes read;
        RegistrationRefusal refusal;
    } kCases[] = {
        {"own name", own, RegistrationRefusal::None},
        {"bytes after the message", Concat({own, {0x01, 0x00}}), RegistrationRefusal::None},
        {"nothing read", {}, RegistrationRefusal::NotWholeRegistration},
        {"cut short", Bytes(own.begin(), own.end() - 3), RegistrationRefusal::NotWholeRegistration},
        {"another code", ipc::BuildMessage(IPC_GET_NIC_LIST_REQ, Text("ClientReadPipe1234")).value(),
         RegistrationRefusal::NotWholeRegistration},
        {"another process's id", ipc::BuildRegisterClient("ClientReadPipe1").value(),
         RegistrationRefusal::NotSendersOwnName},
        {"empty name", ipc::BuildMessage(IPC_REGISTER_CLIENT).value(), RegistrationRefusal::NotSendersOwnName},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto result = ipc::ReadRegistration(c.read, 1234);
        EXPECT_EQ(result.refusal, c.refusal);
        EXPECT_EQ(result.clientPipeName, c.refusal == RegistrationRefusal::None ? "ClientReadPipe1234" : "");
    }
}

TEST(PipeProtocol, ListenPayloadIgnoresPartialMac)
{
    Bytes payload(13);
    std::iota(payload.begin(), payload.end(), 0);
    const auto macs = ipc::ParseListenOnNics(payload);
    ASSERT_EQ(macs.size(), 2u);
    EXPECT_EQ(macs[1], (ipc::MacBytes{6, 7, 8, 9, 10, 11}));
    EXPECT_TRUE(ipc::ParseListenOnNics(Bytes(5)).empty());
}

sSpoofedMAC Record(std::uint8_t last, std::string_view description, std::string_view name)
{
    sSpoofedMAC r;
    r.nicMac = {0x00, 0x11, 0x22, 0x33, 0x44, last};
    r.spoofedMac = {0x02, 0x11, 0x22, 0x33, 0x44, last};
    sSpoofedMAC::SetText(r.description, description);
    sSpoofedMAC::SetText(r.name, name);
    return r;
}

TEST(PipeProtocol, NicListLayoutAndLimit)
{
    const std::vector<sSpoofedMAC> six(6, Record(0x55, "Ethernet", "eth0"));
    const Bytes msg = ipc::BuildNicListRsp(six);
    ASSERT_EQ(msg.size(), 3138u);
    EXPECT_EQ(Bytes(msg.begin(), msg.begin() + 4), (Bytes{0x04, 0x00, 0x3C, 0x0C}));
    // Second record: nicMac at +522, spoofedMac at +528, description at +534, name at +789.
    const std::size_t r1 = 4 + 522;
    EXPECT_EQ(msg[r1 + 5], 0x55);
    EXPECT_EQ(msg[r1 + 6], 0x02);
    EXPECT_EQ(std::string(msg.begin() + r1 + 12, msg.begin() + r1 + 20), "Ethernet");
    EXPECT_EQ(msg[r1 + 20], 0);
    EXPECT_EQ(std::string(msg.begin() + r1 + 267, msg.begin() + r1 + 271), "eth0");

    EXPECT_EQ(ipc::ParseNicListRsp(ipc::ParseMessage(msg)->payload), six);
    EXPECT_EQ(ipc::BuildNicListRsp({}).size(), 6u);

    // 126 interfaces: the list holds 125 and its length covers them exactly.
    const std::vector<sSpoofedMAC> many(126, Record(1, "d", "n"));
    const Bytes big = ipc::BuildNicListRsp(many);
    ASSERT_EQ(big.size(), 125u * 522 + 6);
    EXPECT_EQ(ipc::ParseMessage(big)->payload.size(), 125u * 522);

    // A text of 255 bytes or more fills its field with no terminator and stays inside it.
    sSpoofedMAC longText = Record(1, std::string(300, 'd'), std::string(255, 'n'));
    EXPECT_EQ(sSpoofedMAC::GetText(longText.description), std::string(255, 'd'));
    EXPECT_EQ(sSpoofedMAC::GetText(longText.name), std::string(255, 'n'));
}

TEST(MessageCutter, EverySplitPointGivesTheSameMessages)
{
    const ipc::MacBytes mac{0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    const std::vector<Bytes> messages = {
        ipc::BuildMessage(IPC_INIT_RSP).value(),
        ipc::BuildNicListRsp(std::vector<sSpoofedMAC>(6, Record(0x55, "x", "y"))),
        ipc::BuildFrameMessage(mac, mac, Bytes(60, 0x5A)).value(),
        ipc::BuildMessage(IPC_LISTEN_ON_NICS_RSP).value(),
    };
    Bytes stream;
    for (const auto& m : messages) {
        stream.insert(stream.end(), m.begin(), m.end());
    }

    for (std::size_t chunk : {1u, 2u, 3u, 5u, 1540u, 3040u}) {
        SCOPED_TRACE(chunk);
        CMessageCutter cutter;
        std::vector<Bytes> got;
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            const std::size_t n = std::min(chunk, stream.size() - at);
            cutter.Feed(std::span(stream).subspan(at, n), [&](auto m) { got.emplace_back(m.begin(), m.end()); });
        }
        EXPECT_EQ(got, messages);
        EXPECT_EQ(cutter.PendingBytes(), 0u);
    }

    // One cut at every position between two messages and inside them.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        CMessageCutter cutter;
        std::size_t count = 0;
        cutter.Feed(std::span(stream).first(cut), [&](auto) { ++count; });
        cutter.Feed(std::span(stream).subspan(cut), [&](auto) { ++count; });
        ASSERT_EQ(count, messages.size()) << "cut at " << cut;
    }
}

TEST(MessageCutter, KeepsIncompleteHeaderAndTail)
{
    const Bytes two = Concat({ipc::BuildMessage(IPC_INIT_RSP).value(), {0x02, 0x00, 0x00}});
    std::size_t count = 0;
    EXPECT_EQ(CMessageCutter::SplitMessages(two, [&](auto) { ++count; }), 6u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(CMessageCutter::SplitMessages(Bytes{0x07, 0x00, 0xFE, 0x05, 0x00}, [&](auto) { ++count; }), 0u);
    EXPECT_EQ(count, 1u);
}

} // namespace
