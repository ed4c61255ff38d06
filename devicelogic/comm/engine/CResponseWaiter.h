#pragma once
// Response waiters: what a transaction or the discovery registers to collect
// confirms, and the match rule that decides which frames a waiter takes.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "devicelogic/comm/frames/CommRecords.h"

// One collected frame; owns a copy of the bytes.
struct sCallbackData {
    std::vector<uint8_t> frame;
};

class CResponseWaiter {
public:
    CResponseWaiter(uint16_t mmType, const _MacAddress& localMac, const _MacAddress& deviceMac, int expectedCount = 1)
        : m_mmType(mmType), m_localMac(localMac), m_deviceMac(deviceMac),
          m_expectedCount(expectedCount < 1 ? 1 : expectedCount) // a waiter that never fires would grow without end
    {
    }
    virtual ~CResponseWaiter() = default;

    uint16_t MmType() const { return m_mmType; }
    const _MacAddress& LocalMac() const { return m_localMac; }
    const _MacAddress& DeviceMac() const { return m_deviceMac; }
    int ExpectedCount() const { return m_expectedCount; }
    // The standing discovery waiter steps back when a transaction takes the frame.
    virtual bool IsStanding() const { return false; }
    // True for a waiter that takes its answer from a device whose answers are
    // not trusted yet: one that no earlier request could have caused (a
    // fence's), or that says the same whichever request caused it (a version's).
    virtual bool TakesFromUnsettled() const { return false; }
    // True when the frame, of the waiter's type and from its device, answers
    // what the waiter waits for; any other is not collected.
    virtual bool Answers(std::span<const uint8_t> frame) const
    {
        (void)frame;
        return true;
    }

    // Called once `expectedCount` frames are in, with the manager's waiter
    // lock released (the frames were moved out under it).
    virtual void OnResponses(std::vector<sCallbackData>& responses) = 0;
    // The link to the device server failed: nothing more can come for it.
    virtual void OnLinkLost() {}

    // Frame destination D (bytes 0-5) and source S (bytes 6-11) against the
    // waiter's MACs: the local-device address and broadcast take any sender.
    static bool Matches(const _MacAddress& localMac, const _MacAddress& deviceMac, const _MacAddress& d,
                        const _MacAddress& s);

    std::vector<sCallbackData> m_responses; // guarded by the manager's waiter lock

private:
    uint16_t m_mmType;
    _MacAddress m_localMac;
    _MacAddress m_deviceMac;
    int m_expectedCount;
};

// The waiter of one transaction: woken on its own condition, waited on with a
// steady_clock deadline.
class CTransactionWaiter : public CResponseWaiter {
public:
    // Does this confirm answer the transaction's request?
    using AnswerFn = std::function<bool(std::span<const uint8_t> confirm)>;

    CTransactionWaiter(uint16_t mmType, const _MacAddress& localMac, const _MacAddress& deviceMac,
                       AnswerFn answers, bool takesFromUnsettled = false)
        : CResponseWaiter(mmType, localMac, deviceMac), m_answers(std::move(answers)),
          m_takesFromUnsettled(takesFromUnsettled)
    {
    }

    enum class Outcome {
        Fired,    // its confirms are in
        LinkLost, // the link failed first: they will never come
        TimedOut,
    };

    bool Answers(std::span<const uint8_t> frame) const override { return m_answers(frame); }
    bool TakesFromUnsettled() const override { return m_takesFromUnsettled; }
    void OnResponses(std::vector<sCallbackData>& responses) override;
    void OnLinkLost() override;
    // True once the wait is over: fired, or its link lost.
    bool Ended();
    // Waits until the waiter fired, its link was lost, or the deadline passed.
    Outcome WaitUntil(std::chrono::steady_clock::time_point deadline);
    // What fired, taken once.
    std::vector<sCallbackData> TakeFired();

private:
    AnswerFn m_answers; // called under the manager's waiter lock
    bool m_takesFromUnsettled;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_fired = false;                  // guarded by m_lock
    bool m_linkLost = false;               // guarded by m_lock
    std::vector<sCallbackData> m_got;      // guarded by m_lock
};
