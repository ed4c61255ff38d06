#pragma once
// The message layer spoken between the device server and its clients: codes,
// the `_tlv` message shape, and building and checking every payload.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Message codes. Any other code is dropped by the receiving end.
enum IPCMessageType : std::uint16_t {
    IPC_INIT_REQ = 1,
    IPC_INIT_RSP = 2,
    IPC_GET_NIC_LIST_REQ = 3,
    IPC_GET_NIC_LIST_RSP = 4,
    IPC_LISTEN_ON_NICS_REQ = 5,
    IPC_LISTEN_ON_NICS_RSP = 6,
    IPC_ETH_FRAME = 7,
    IPC_SERVER_CLOSED = 8,
    IPC_NIC_CHANGE = 10,
    IPC_REGISTER_CLIENT = 12,
    IPC_REGISTER_CLIENT_RSP = 13,
};

namespace ipc {

using MacBytes = std::array<std::uint8_t, 6>;

inline constexpr std::size_t kHeaderSize = 4;         // u16 LE type, u16 LE length L
inline constexpr std::size_t kTrailerSize = 2;        // two zero bytes after the payload
inline constexpr std::size_t kOverhead = kHeaderSize + kTrailerSize;
inline constexpr std::size_t kMaxPayload = 0xFFFF;
inline constexpr std::size_t kMaxMessageSize = kMaxPayload + kOverhead;
inline constexpr std::size_t kPipeBufferSize = 3040;  // size of every pipe read
inline constexpr std::size_t kMaxRegistrationName = 254;

inline constexpr char kDefaultPipeName[] = "DevSrvDefPipe";
inline constexpr char kClientPipePrefix[] = "ClientReadPipe";
inline constexpr char kServerPipeSuffix[] = "Svr";

// Frame message body: +0 MAC, +6 MAC, +12 u16 LE n, +14 frame area.
inline constexpr std::size_t kFrameHeaderSize = 14;
inline constexpr std::size_t kFrameAreaSize = 1520;
inline constexpr std::size_t kFrameBodySize = kFrameHeaderSize + kFrameAreaSize;   // 1534
inline constexpr std::size_t kFrameMessageSize = kFrameBodySize + kOverhead;       // 1540
// A captured frame shorter than this is handed to clients zero-filled to it,
// as a wired interface delivers it; one shorter than an Ethernet header is not.
inline constexpr std::size_t kMinCapturedFrame = 60;
inline constexpr std::size_t kEthernetHeaderSize = 14;

// One `_tlv` message as read: a view into bytes that the caller keeps alive.
struct _tlv {
    std::uint16_t type = 0;
    std::span<const std::uint8_t> payload;
};

// Builds a whole message (header, payload, zero trailer) for one write.
// Returns nothing when the payload does not fit the 16-bit length.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> BuildMessage(std::uint16_t type,
                                                                    std::span<const std::uint8_t> payload = {});

// Reads the message at the front of the bytes; nothing when fewer than L + 6
// bytes are there. `size` of the result's message is L + 6.
[[nodiscard]] std::optional<_tlv> ParseMessage(std::span<const std::uint8_t> bytes);

// Length of the whole message starting at the front (L + 6), or nothing when
// the 4 header bytes are not all there yet.
[[nodiscard]] std::optional<std::size_t> MessageSizeAt(std::span<const std::uint8_t> bytes);

// "%02X:%02X:%02X:%02X:%02X:%02X", the key of every MAC-keyed table.
[[nodiscard]] std::string MacToString(std::span<const std::uint8_t, 6> mac);

// --- Registration ---------------------------------------------------------

// "ClientReadPipe<pid>".
[[nodiscard]] std::string ClientPipeName(long pid);
// The client pipe's name followed by "Svr".
[[nodiscard]] std::string ServerPipeName(std::string_view clientPipeName);

[[nodiscard]] std::optional<std::vector<std::uint8_t>> BuildRegisterClient(std::string_view clientPipeName);
// The name carried by an IPC_REGISTER_CLIENT payload; nothing when it is empty,
// longer than 254 bytes or holds a zero byte.
[[nodiscard]] std::optional<std::string> ParseRegisterClient(std::span<const std::uint8_t> payload);
// True when the name is "ClientReadPipe" followed by decimal digits whose
// number is the given process id (no sign, no leading zeros, no other bytes).
[[nodiscard]] bool IsClientPipeNameOf(std::string_view name, long pid);

// Why one read of the registration pipe is no registration to serve.
enum class RegistrationRefusal {
    None,
    NotWholeRegistration,   // nothing read, a cut message, or another code
    NotSendersOwnName,      // any name but "ClientReadPipe" with the sender's process id
};
// What one read of the registration pipe holds: the client pipe name of the
// sender, or why it is refused (the name is empty then).
struct RegistrationRead {
    RegistrationRefusal refusal = RegistrationRefusal::NotWholeRegistration;
    std::string clientPipeName;
};
// The device server's whole decision on the bytes of one read (a part of at
// most kPipeBufferSize bytes) from a sender with process id `peerPid`.
[[nodiscard]] RegistrationRead ReadRegistration(std::span<const std::uint8_t> read, long peerPid);

[[nodiscard]] std::vector<std::uint8_t> BuildRegisterClientRsp(std::string_view serverPipeName);
// The name in an IPC_REGISTER_CLIENT_RSP payload, up to its first zero byte.
[[nodiscard]] std::string ParseRegisterClientRsp(std::span<const std::uint8_t> payload);

// --- Listen set -----------------------------------------------------------

[[nodiscard]] std::vector<std::uint8_t> BuildListenOnNics(std::span<const MacBytes> nicMacs);
// The L / 6 whole MACs of the payload, in order; bytes past the last whole MAC are ignored.
[[nodiscard]] std::vector<MacBytes> ParseListenOnNics(std::span<const std::uint8_t> payload);

// --- Frame message --------------------------------------------------------

// A frame message body. From a client: mac0 is zero and mac6 the selector (an
// issued MAC). From the server: mac0 is the capturing interface's MAC and
// mac6 the frame's destination.
struct FrameMessage {
    MacBytes mac0{};
    MacBytes mac6{};
    std::span<const std::uint8_t> frame;   // n bytes, a view into the message
};

// A whole IPC_ETH_FRAME of 1540 bytes; nothing when the frame exceeds 1520 bytes.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> BuildFrameMessage(const MacBytes& mac0, const MacBytes& mac6,
                                                                         std::span<const std::uint8_t> frame);
// Writes the same message into a caller's buffer of at least 1540 bytes
// (zero-filled by this call); false when the frame exceeds 1520 bytes.
[[nodiscard]] bool WriteFrameMessage(std::span<std::uint8_t> out, const MacBytes& mac0, const MacBytes& mac6,
                                     std::span<const std::uint8_t> frame);
// The body of an IPC_ETH_FRAME payload; nothing when the payload is shorter
// than its 14-byte header, n exceeds 1520, or n bytes do not follow the header.
[[nodiscard]] std::optional<FrameMessage> ParseFrameMessage(std::span<const std::uint8_t> payload);

} // namespace ipc
