#pragma once
// Address changes from a NETLINK_ROUTE socket bound to RTMGRP_IPV4_IFADDR:
// one thread polls it beside an eventfd that stops it, and reports a burst of
// notifications as one change.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>

#include "devicelogic/logic/interfaces/CBaseAddressWatcher.h"

struct AddressWatcherSettings
{
    // Notifications arriving this close together count as one burst.
    std::chrono::milliseconds settle{20};
    // A bound on one burst, so a steady stream still gets refreshes.
    std::chrono::milliseconds longestBurst{500};
    // The socket's receive buffer in bytes; 0 keeps the system's default.
    int receiveBuffer = 0;
};

class CAddressWatcher : public CBaseAddressWatcher {
public:
    explicit CAddressWatcher(AddressWatcherSettings settings = {});
    ~CAddressWatcher() override;
    CAddressWatcher(const CAddressWatcher&) = delete;
    CAddressWatcher& operator=(const CAddressWatcher&) = delete;

    bool Start(EventFn onEvent) override;
    void Stop() override;
    [[nodiscard]] bool Running() const override { return m_running; }
    // True when the netlink messages of one datagram announce an IPv4
    // address added or removed; the walk stops at a malformed header.
    static bool HasAddressChange(std::span<const uint8_t> datagram);
    // Bursts in which the kernel dropped notifications.
    [[nodiscard]] unsigned Overflows() const { return m_overflows; }

private:
    // What reading the socket found, from least to most serious.
    enum class Drain {
        Nothing,
        Changes,
        Overflow,
        Failed,
    };

    void Run(EventFn onEvent);
    // Reads every notification queued now.
    Drain DrainSocket();
    // Waits up to `timeout` (-1: no limit) for the socket or the stop; false on stop or failure.
    bool WaitReadable(int timeoutMs, bool& readable);

    AddressWatcherSettings m_settings;
    std::mutex m_lock; // Start and Stop
    std::thread m_thread;          // guarded by m_lock
    std::atomic<bool> m_running{false};
    std::atomic<unsigned> m_overflows{0};
    int m_socket = -1; // owned; made by Start, closed by Stop
    int m_stop = -1;   // eventfd; made by Start, closed by Stop
};
