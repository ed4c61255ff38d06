#pragma once
// A thread that waits for the system's IPv4 address changes, behind a base so
// the interface information runs on a fake.

#include <functional>

enum class AddressEvent {
    Started,    // the thread runs (before any change)
    Changed,    // one or more addresses changed: one call per burst
    Overflowed, // notifications were lost: everything must be read again
    Ended,      // the thread ends (stopped, or the notification failed)
};

class CBaseAddressWatcher {
public:
    // Called on the watching thread.
    using EventFn = std::function<void(AddressEvent event)>;

    virtual ~CBaseAddressWatcher() = default;
    // Starts watching the calling thread's network namespace; false when
    // nothing could be started. At most one thread runs.
    virtual bool Start(EventFn onEvent) = 0;
    // Wakes the thread and joins it; nothing when none runs.
    virtual void Stop() = 0;
    // True from a successful Start until the thread has ended.
    [[nodiscard]] virtual bool Running() const = 0;
};
