#include "DeviceServerModule/CFaultTally.h"

#include <cstring>

#include "DeviceServerModule/protocol/sSpoofedMAC.h"

namespace {

using Cause = CFaultTally::Cause;

// What a line tells of the last fault besides the count.
enum class Detail {
    CountFirst,   // "<n> <text>", nothing else
    Bound,        // "<n> <text> (<d> may register at once)"
    PeerPid,      // "<text> (peer pid <d>)", "<text>, <n> times (the last from peer pid <d>)"
    Error,        // "<text> (<error>)", "<text>, <n> times (the last: <error>)"
    Tries,        // "<text> after <d> failed tries", "<text>, <n> times (the last after <d> failed tries)"
    Interfaces,   // "<d> interfaces, <text>", with ", <n> times"
};

struct CauseText {
    Cause cause;
    Detail detail;
    const char* text;
};

constexpr CauseText kTexts[] = {
    {Cause::FramesDroppedForSlowClients, Detail::CountFirst,
     "captured frames dropped for clients that did not read them in time"},
    {Cause::SilentConnectionsClosedForRoom, Detail::Bound,
     "silent connections to the registration pipe closed to make room"},
    {Cause::NoRegistrationMessageInTime, Detail::PeerPid, "registration dropped: no registration message in time"},
    {Cause::NotWholeRegistration, Detail::PeerPid, "registration dropped: not a whole registration message"},
    {Cause::NotSendersOwnName, Detail::PeerPid,
     "registration dropped: the name is not ClientReadPipe with the sender's process id"},
    {Cause::ClientPipeNotOpened, Detail::PeerPid, "registration dropped: the client pipe cannot be opened"},
    {Cause::ServerPipeNotCreated, Detail::PeerPid, "registration dropped: the server pipe cannot be created"},
    {Cause::AnswerNotWritten, Detail::PeerPid, "registration dropped: the answer cannot be written"},
    {Cause::ServerPipeNotOpenedByClient, Detail::PeerPid,
     "registration dropped: the client did not open its server pipe"},
    {Cause::NoRegistrationThread, Detail::PeerPid, "registration dropped: no thread"},
    {Cause::NoWriterThread, Detail::PeerPid, "client dropped: no writer thread"},
    {Cause::MessageRunsPastItsBytes, Detail::PeerPid, "message dropped: its length runs past the bytes written"},
    {Cause::InterfaceListCut, Detail::Interfaces, "listing the first"},
    {Cause::AcceptFailed, Detail::Error, "the registration pipe failed accepting a connection"},
    {Cause::NextInstanceFailed, Detail::Error, "the registration pipe failed making its next instance"},
    {Cause::RegistrationPipeWorksAgain, Detail::Tries, "the registration pipe works again"},
    {Cause::NoMacIssued, Detail::Error, "a client got no MAC on an interface, as no candidate could be claimed"},
};
static_assert(std::size(kTexts) == CFaultTally::kCauses, "a text for every cause");

constexpr bool InCauseOrder()
{
    for (std::size_t i = 0; i < std::size(kTexts); ++i) {
        if (static_cast<std::size_t>(kTexts[i].cause) != i) {
            return false;
        }
    }
    return true;
}
static_assert(InCauseOrder(), "the texts are listed in the order of their causes");

std::size_t Index(Cause cause)
{
    return static_cast<std::size_t>(cause);
}

} // namespace

void CFaultTally::Add(Cause cause, std::int64_t detail) noexcept
{
    Entry& entry = m_entries[Index(cause)];
    entry.last.store(detail, std::memory_order_relaxed);
    entry.total.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t CFaultTally::Total(Cause cause) const noexcept
{
    return m_entries[Index(cause)].total.load(std::memory_order_relaxed);
}

void CFaultTally::Report(std::FILE* out)
{
    std::lock_guard guard(m_reportLock);
    for (std::size_t i = 0; i < kCauses; ++i) {
        Entry& entry = m_entries[i];
        const std::uint64_t total = entry.total.load(std::memory_order_relaxed);
        if (total == entry.reported) {
            continue;
        }
        const std::string line = Line(static_cast<Cause>(i), total - entry.reported, entry.last.load());
        std::fprintf(out, "%s\n", line.c_str());
        entry.reported = total;
    }
}

std::string CFaultTally::Line(Cause cause, std::uint64_t count, std::int64_t detail)
{
    const CauseText& text = kTexts[Index(cause)];
    const std::string n = std::to_string(count);
    const std::string d = std::to_string(detail);
    const std::string times = count == 1 ? std::string() : ", " + n + " times";
    std::string line = "Halvex: ";
    switch (text.detail) {
    case Detail::CountFirst:
        return line + n + " " + text.text;
    case Detail::Bound:
        return line + n + " " + text.text + " (" + d + " may register at once)";
    case Detail::PeerPid:
        return line + text.text + times + (count == 1 ? " (peer pid " : " (the last from peer pid ") + d + ")";
    case Detail::Error:
        return line + text.text + times + (count == 1 ? " (" : " (the last: ") +
               std::strerror(static_cast<int>(detail)) + ")";
    case Detail::Tries:
        return line + text.text + times + (count == 1 ? " after " : " (the last after ") + d + " failed tries" +
               (count == 1 ? "" : ")");
    case Detail::Interfaces:
        return line + d + " interfaces, " + text.text + " " + std::to_string(ipc::kMaxNicRecords) + times;
    }
    return line + text.text + times;
}
