#include "DeviceServerModule/protocol/PipeProtocol.h"

#include <algorithm>
#include <charconv>

#include "platform/MacAddress.h"

namespace ipc {
namespace {

void StoreU16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

std::uint16_t LoadU16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::vector<std::uint8_t> BuildChecked(std::uint16_t type, std::span<const std::uint8_t> payload)
{
    // Callers pass payloads below the 16-bit limit by construction.
    return BuildMessage(type, payload).value();
}

std::span<const std::uint8_t> AsBytes(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

std::optional<std::vector<std::uint8_t>> BuildMessage(std::uint16_t type, std::span<const std::uint8_t> payload)
{
    if (payload.size() > kMaxPayload) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> message(payload.size() + kOverhead, 0);
    StoreU16(message.data(), type);
    StoreU16(message.data() + 2, static_cast<std::uint16_t>(payload.size()));
    std::copy(payload.begin(), payload.end(), message.begin() + kHeaderSize);
    return message;
}

std::optional<std::size_t> MessageSizeAt(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < kHeaderSize) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(LoadU16(bytes.data() + 2)) + kOverhead;
}

std::optional<_tlv> ParseMessage(std::span<const std::uint8_t> bytes)
{
    const auto size = MessageSizeAt(bytes);
    if (!size || bytes.size() < *size) {
        return std::nullopt;
    }
    return _tlv{LoadU16(bytes.data()), bytes.subspan(kHeaderSize, *size - kOverhead)};
}

std::string MacToString(std::span<const std::uint8_t, 6> mac)
{
    // One text form for every MAC-keyed table: listen keys made here are
    // looked up with the interface MAC's own text.
    return _MacAddress(mac).ToString();
}

std::string ClientPipeName(long pid)
{
    return std::string(kClientPipePrefix) + std::to_string(pid);
}

std::string ServerPipeName(std::string_view clientPipeName)
{
    return std::string(clientPipeName) + kServerPipeSuffix;
}

std::optional<std::vector<std::uint8_t>> BuildRegisterClient(std::string_view clientPipeName)
{
    if (clientPipeName.empty() || clientPipeName.size() > kMaxRegistrationName) {
        return std::nullopt;
    }
    return BuildMessage(IPC_REGISTER_CLIENT, AsBytes(clientPipeName));
}

std::optional<std::string> ParseRegisterClient(std::span<const std::uint8_t> payload)
{
    if (payload.empty() || payload.size() > kMaxRegistrationName ||
        std::find(payload.begin(), payload.end(), 0) != payload.end()) {
        return std::nullopt;
    }
    return std::string(payload.begin(), payload.end());
}

bool IsClientPipeNameOf(std::string_view name, long pid)
{
    const std::string_view prefix = kClientPipePrefix;
    if (pid <= 0 || !name.starts_with(prefix)) {
        return false;
    }
    const std::string_view digits = name.substr(prefix.size());
    if (digits.empty() || digits.size() > 10 || digits.front() == '0' ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    long number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    return error == std::errc() && end == digits.data() + digits.size() && number == pid;
}

RegistrationRead ReadRegistration(std::span<const std::uint8_t> read, long peerPid)
{
    const auto tlv = ParseMessage(read);
    if (!tlv || tlv->type != IPC_REGISTER_CLIENT) {
        return {};
    }
    auto name = ParseRegisterClient(tlv->payload);
    // The name becomes a socket path: only our own pattern, naming the sender.
    if (!name || !IsClientPipeNameOf(*name, peerPid)) {
        return {RegistrationRefusal::NotSendersOwnName, {}};
    }
    return {RegistrationRefusal::None, std::move(*name)};
}

std::vector<std::uint8_t> BuildRegisterClientRsp(std::string_view serverPipeName)
{
    return BuildChecked(IPC_REGISTER_CLIENT_RSP, AsBytes(serverPipeName.substr(0, kMaxPayload)));
}

std::string ParseRegisterClientRsp(std::span<const std::uint8_t> payload)
{
    const auto end = std::find(payload.begin(), payload.end(), 0);
    return std::string(payload.begin(), end);
}

std::vector<std::uint8_t> BuildListenOnNics(std::span<const MacBytes> nicMacs)
{
    std::vector<std::uint8_t> payload;
    const std::size_t count = std::min(nicMacs.size(), kMaxPayload / 6);
    payload.reserve(count * 6);
    for (std::size_t i = 0; i < count; ++i) {
        payload.insert(payload.end(), nicMacs[i].begin(), nicMacs[i].end());
    }
    return BuildChecked(IPC_LISTEN_ON_NICS_REQ, payload);
}

std::vector<MacBytes> ParseListenOnNics(std::span<const std::uint8_t> payload)
{
    std::vector<MacBytes> macs(payload.size() / 6);
    for (std::size_t i = 0; i < macs.size(); ++i) {
        std::copy_n(payload.begin() + static_cast<std::ptrdiff_t>(i * 6), 6, macs[i].begin());
    }
    return macs;
}

bool WriteFrameMessage(std::span<std::uint8_t> out, const MacBytes& mac0, const MacBytes& mac6,
                       std::span<const std::uint8_t> frame)
{
    if (frame.size() > kFrameAreaSize || out.size() < kFrameMessageSize) {
        return false;
    }
    std::fill_n(out.begin(), kFrameMessageSize, 0);
    std::uint8_t* p = out.data();
    StoreU16(p, IPC_ETH_FRAME);
    StoreU16(p + 2, static_cast<std::uint16_t>(kFrameBodySize));
    std::uint8_t* body = p + kHeaderSize;
    std::copy(mac0.begin(), mac0.end(), body);
    std::copy(mac6.begin(), mac6.end(), body + 6);
    StoreU16(body + 12, static_cast<std::uint16_t>(frame.size()));
    std::copy(frame.begin(), frame.end(), body + kFrameHeaderSize);
    return true;
}

std::optional<std::vector<std::uint8_t>> BuildFrameMessage(const MacBytes& mac0, const MacBytes& mac6,
                                                           std::span<const std::uint8_t> frame)
{
    std::vector<std::uint8_t> message(kFrameMessageSize);
    if (!WriteFrameMessage(message, mac0, mac6, frame)) {
        return std::nullopt;
    }
    return message;
}

std::optional<FrameMessage> ParseFrameMessage(std::span<const std::uint8_t> payload)
{
    if (payload.size() < kFrameHeaderSize) {
        return std::nullopt;
    }
    const std::size_t n = LoadU16(payload.data() + 12);
    if (n > kFrameAreaSize || kFrameHeaderSize + n > payload.size()) {
        return std::nullopt;
    }
    FrameMessage message;
    std::copy_n(payload.begin(), 6, message.mac0.begin());
    std::copy_n(payload.begin() + 6, 6, message.mac6.begin());
    message.frame = payload.subspan(kFrameHeaderSize, n);
    return message;
}

} // namespace ipc
