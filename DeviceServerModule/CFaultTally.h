#pragma once
// The device server's faults that a client or a shortage can repeat without
// end (dropped messages and frames, refused or closed connections, failed
// accepts), counted by cause and logged by the tick: a flood of them adds a
// line per cause a tick to the log, never one each.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

class CFaultTally {
public:
    enum class Cause : std::size_t {
        FramesDroppedForSlowClients,
        SilentConnectionsClosedForRoom,
        NoRegistrationMessageInTime,
        NotWholeRegistration,
        NotSendersOwnName,
        ClientPipeNotOpened,
        ServerPipeNotCreated,
        AnswerNotWritten,
        ServerPipeNotOpenedByClient,
        NoRegistrationThread,
        NoWriterThread,
        MessageRunsPastItsBytes,
        InterfaceListCut,
        AcceptFailed,
        NextInstanceFailed,
        RegistrationPipeWorksAgain,
        NoMacIssued,
        Count_,
    };
    static constexpr std::size_t kCauses = static_cast<std::size_t>(Cause::Count_);

    // One more of `cause`. `detail` is what its line tells of the last one:
    // the peer's process id, an errno value, the failed tries before it
    // worked again, the interfaces of a cut list, the bound of registrations.
    // Never blocks, so the capture thread counts its drops here too.
    void Add(Cause cause, std::int64_t detail = 0) noexcept;
    // All of `cause` counted, logged or not.
    [[nodiscard]] std::uint64_t Total(Cause cause) const noexcept;
    // Writes one line for each cause counted since the last report, with how
    // many and the detail of the last, and nothing for the others.
    void Report(std::FILE* out);

private:
    // The line (without its end) for `count` of `cause`, the last with `detail`.
    [[nodiscard]] static std::string Line(Cause cause, std::uint64_t count, std::int64_t detail);

    struct Entry {
        std::atomic<std::uint64_t> total{0};
        std::atomic<std::int64_t> last{0};
        std::uint64_t reported = 0;   // guarded by m_reportLock
    };

    std::array<Entry, kCauses> m_entries;
    std::mutex m_reportLock;
};
