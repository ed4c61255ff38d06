#include "CEndSignalWatcher.h"

#include <atomic>
#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The pipe's writing end, for the handler; -1 while no watcher lives.
std::atomic<int> g_writeEnd{-1};
// Handlers that may still write to the number they read: a watcher that
// goes waits for them before its pipe closes, since a handler on another
// thread could otherwise write into a file that took the number.
std::atomic<int> g_writing{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch a lock-free atomic");

// Async-signal-safe only: one write that never blocks (a full pipe already
// holds a signal to read), with errno kept for the code it interrupted.
void OnEndSignal(int signal)
{
    const int savedErrno = errno;
    g_writing.fetch_add(1);
    const int fd = g_writeEnd.load();
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signal);
        [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
    }
    g_writing.fetch_sub(1);
    errno = savedErrno;
}

} // namespace

CEndSignalWatcher::CEndSignalWatcher(std::function<void(int signal)> ended, eAfter after)
    : m_onEnd(std::move(ended)), m_after(after)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    m_readEnd = CDescriptor(fds[0]);
    m_writeEnd = CDescriptor(fds[1]);
    int none = -1;
    if (!g_writeEnd.compare_exchange_strong(none, m_writeEnd.Get())) {
        m_readEnd.Close();
        m_writeEnd.Close();
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_readEnd.Get(), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { OnReadable(); });

    // Handlers only, no signal blocked: the programs started from here
    // (Halvex, lp) inherit the mask, while a handler goes back to its default
    // at their start.
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : kEndSignals) {
        sFormer former{signal, {}};
        if (::sigaction(signal, nullptr, &former.action) != 0 || former.action.sa_handler == SIG_IGN) {
            continue;
        }
        if (::sigaction(signal, &action, nullptr) == 0) {
            m_former.push_back(former);
        }
    }
}

CEndSignalWatcher::~CEndSignalWatcher()
{
    if (m_after == eAfter::FormerHandlers) {
        for (const sFormer& former : m_former) {
            ::sigaction(former.signal, &former.action, nullptr);
        }
    }
    if (m_notifier) {
        g_writeEnd.store(-1);
        // A handler that read the number first ends soon: its write never blocks.
        while (g_writing.load() != 0) {
            std::this_thread::yield();
        }
    }
    m_notifier.reset();
}

void CEndSignalWatcher::OnReadable()
{
    unsigned char numbers[16];
    ssize_t got = 0;
    int first = 0;
    while ((got = ::read(m_readEnd.Get(), numbers, sizeof numbers)) > 0 || (got < 0 && errno == EINTR)) {
        if (got > 0 && first == 0) {
            first = numbers[0];
        }
    }
    if (first == 0 || m_ended) {
        return;
    }
    m_ended = true;
    m_onEnd(first);
}
