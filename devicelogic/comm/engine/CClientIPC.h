#pragma once
// The client end of the pipe link to the device server: registration, the
// reader thread that cuts the incoming stream into messages, and writes.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "DeviceServerModule/protocol/CMessageCutter.h"
#include "devicelogic/comm/engine/CBaseClientIPC.h"
#include "platform/CPipe.h"

// The waits of the handshake; tests shorten them.
struct ClientIPCTimings {
    // How long the device server's registration pipe is looked for (a server
    // just started may not have created it yet).
    std::chrono::milliseconds serverPipeWait{2000};
    // Bound on the server connecting back and sending its reply.
    std::chrono::milliseconds handshakeWait{10000};
    // How long the server's own pipe for this client is looked for.
    std::chrono::milliseconds replyPipeWait{2000};
    // Longest wait for room in the server's pipe: a server that stopped
    // reading fails the send instead of holding the sender.
    std::chrono::milliseconds sendWait{5000};
};

class CClientIPC : public CBaseClientIPC {
public:
    static CClientIPC& GetInstance();

    explicit CClientIPC(CPipe& pipes, ClientIPCTimings timings = {});
    ~CClientIPC() override;
    CClientIPC(const CClientIPC&) = delete;
    CClientIPC& operator=(const CClientIPC&) = delete;

    // 0 once registered and reading; 30, 31, 32, or 33 when the server never
    // connected back or named a pipe other than this client's. Nothing stays
    // open after a failure.
    [[nodiscard]] int Connect(MessageFn onMessage, StatusFn onStatus) override;
    [[nodiscard]] int Send(std::span<const uint8_t> message) override;
    // Closes both pipes and joins the reader and any retired one (unless
    // called on it). The reader then ends without the server-closed message.
    void Disconnect() override;
    // While callers wait here the reader thread steps aside; one of them at a
    // time reads and delivers, so a confirm reaches its waiter on the
    // waiter's own thread. The reader takes over again kReaderPause after
    // the last caller left (at once when the link failed).
    void DeliverUntil(std::chrono::steady_clock::time_point until, const std::function<bool()>& done) override;
    // As a caller of DeliverUntil, until nothing is left to read. A read in
    // progress elsewhere is delivered before this returns; a caller waiting
    // in DeliverUntil meanwhile reads what waits itself.
    void DeliverWaiting() override;

    // Cuts whole messages off the front of the bytes; returns the bytes consumed.
    static size_t SplitMessages(std::span<const uint8_t> bytes, const MessageFn& onMessage);

    static constexpr int32_t kBufferSize = 3040;
    // Between the exchanges of a transfer the link stays with its callers;
    // messages nobody waits for meanwhile are read this much later.
    static constexpr std::chrono::milliseconds kReaderPause{2};

private:
    class CallerTurn;

    void ClientReaderThread(MessageFn onMessage, int readPipe, uint64_t generation);
    // The reader thread's turn to wait for messages: false once its link was closed by the owner.
    bool AwaitReaderTurn(uint64_t generation);
    // One read without waiting, its messages delivered; the caller holds the read turn.
    PipeReadResult ReadAndDeliver(int readPipe, uint64_t generation, const MessageFn& onMessage);
    // The link a caller reads: its read handle (0 when closed), generation and callback.
    struct CallerLink {
        int readPipe = 0;
        uint64_t generation = 0;
        MessageFn onMessage;
    };
    CallerLink LinkForCaller() const;
    void CloseHandles(int& readPipe, int& writePipe);
    // Closes the handles as the owner; the reader then ends without a loss notice.
    void CloseLink();
    // The current reader, and with `retiredToo` the retired ones, joined
    // unless one of them is the calling thread.
    void JoinFinishedReaders(bool retiredToo);
    int OpenWithin(const std::string& name, std::chrono::milliseconds wait);

    CPipe& m_pipes;
    ClientIPCTimings m_timings;

    mutable std::shared_mutex m_handleLock; // writers hold it shared while writing
    int m_readPipe = 0;                     // guarded by m_handleLock
    int m_writePipe = 0;                    // guarded by m_handleLock
    uint64_t m_generation = 0;              // guarded by m_handleLock
    uint64_t m_closedByOwner = 0;           // guarded by m_handleLock

    MessageFn m_onMessage;                  // guarded by m_handleLock

    // Who reads the link: the reader thread, or a caller of DeliverUntil.
    std::mutex m_turnLock;
    std::condition_variable m_turnFree;   // a read ended: callers look again
    std::condition_variable m_readerWake; // callers left, or the link closed
    int m_callers = 0;                    // guarded by m_turnLock: threads in DeliverUntil or DeliverWaiting
    bool m_reading = false;               // guarded by m_turnLock: a thread holds the read turn
    bool m_delivering = false;            // guarded by m_turnLock: the holder reads and delivers now
    std::chrono::steady_clock::time_point m_readerResume; // guarded by m_turnLock
    uint64_t m_readerStop = 0;            // guarded by m_turnLock: the generation closed by the owner
    CMessageCutter m_cutter;              // used only by the thread that is reading
    uint64_t m_cutterGeneration = 0;      // likewise: the link whose stream the cutter holds
    std::vector<uint8_t> m_chunk = std::vector<uint8_t>(kBufferSize); // likewise

    std::mutex m_threadLock;
    std::thread m_reader;               // guarded by m_threadLock
    std::vector<std::thread> m_retired; // guarded by m_threadLock; readers that started a new link from
                                        // their own thread, joined by the owner's Disconnect
};
