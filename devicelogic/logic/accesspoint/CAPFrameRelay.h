#pragma once
// Access-point frames are handed to a thread of their own here. The thread
// that reads them from the link holds its read turn for every transaction
// waiting on a confirm, while the access-point code waits for the
// access-point and interface locks: handled in place, a frame that waits for
// those locks would hold up every confirm behind it.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "platform/MacAddress.h"

class CAPFrameRelay {
public:
    using Handler = std::function<void(const _MacAddress& destination, std::span<const uint8_t> frame)>;

    // Frames beyond this many waiting are dropped (the oldest first).
    static constexpr size_t kCapacity = 256;

    explicit CAPFrameRelay(Handler handler);
    // Stops.
    ~CAPFrameRelay();
    CAPFrameRelay(const CAPFrameRelay&) = delete;
    CAPFrameRelay& operator=(const CAPFrameRelay&) = delete;

    // Copies the frame; the relay's thread (started on first use) hands it
    // on in arrival order. Nothing after Stop.
    void Push(const _MacAddress& destination, std::span<const uint8_t> frame);
    // Drops what waits, lets a frame being handled finish, joins.
    void Stop();

private:
    struct sFrame {
        _MacAddress destination;
        std::vector<uint8_t> bytes;
    };
    void Run();

    Handler m_handler;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<sFrame> m_frames;  // guarded by m_lock
    bool m_stopping = false;      // guarded by m_lock
    std::thread m_thread;         // started under m_lock
};
