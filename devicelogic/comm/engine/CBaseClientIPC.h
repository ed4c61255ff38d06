#pragma once
// What the transaction engine needs of its pipe link to the device server, so
// the engine can be driven by a fake link in tests.

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

class CBaseClientIPC {
public:
    // Gets one whole `_tlv` message, valid only during the call.
    using MessageFn = std::function<int(std::span<const uint8_t> message)>;
    // Progress texts of the handshake (status type 0).
    using StatusFn = std::function<void(const std::string& text)>;

    virtual ~CBaseClientIPC() = default;

    // Registers with the device server and starts delivering its messages;
    // a ClientIPCResult.
    [[nodiscard]] virtual int Connect(MessageFn onMessage, StatusFn onStatus) = 0;
    // Writes one whole message; 0, 1 (write failed) or -2 (not connected).
    [[nodiscard]] virtual int Send(std::span<const uint8_t> message) = 0;
    virtual void Disconnect() = 0;
    // Reads and delivers messages on the calling thread, in place of the
    // link's own reader, until `done()` holds or `until` passes; returns
    // early when the link fails (its reader then reports the loss). A link
    // that cannot do this returns at once, and the caller just waits.
    virtual void DeliverUntil(std::chrono::steady_clock::time_point until, const std::function<bool()>& done)
    {
        (void)until;
        (void)done;
    }
    // Delivers the messages already waiting in the link, on the calling
    // thread where it can, and returns once none is left; it never waits for
    // one to come. A link that cannot do this returns at once.
    virtual void DeliverWaiting() {}
};

// Results of Connect and Send.
enum ClientIPCResult : int {
    IPC_OK = 0,
    IPC_WRITE_FAILED = 1,
    IPC_NOT_CONNECTED = -2,
    IPC_OPEN_SERVER_PIPE_FAILED = 30,
    IPC_CREATE_CLIENT_PIPE_FAILED = 31,
    IPC_REGISTER_FAILED = 32,
    IPC_SERVER_NO_ANSWER = 33, // the server never connected back or never named its pipe
};
