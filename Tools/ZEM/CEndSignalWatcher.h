#pragma once
// SIGTERM, SIGHUP and SIGINT taken on the GUI thread: the handler only
// writes the signal's number to a pipe, whose reading end a socket notifier
// watches, so the program may end in order when one comes.

#include <csignal>
#include <functional>
#include <memory>
#include <vector>

#include "platform/CDescriptor.h"

class QSocketNotifier;

class CEndSignalWatcher
{
public:
    // What these signals do once the watcher has gone.
    enum class eAfter {
        // The handlers from before it come back.
        FormerHandlers,
        // They stay taken and do nothing, to the program's end: its last
        // steps (the application's teardown, the removal of its pipes as it
        // exits) are not cut short by one.
        Taken,
    };

    // `ended` runs on this (the GUI) thread, from its event loop, for the
    // first of these signals that comes. A signal the program's starter
    // set to be ignored (nohup's SIGHUP, the SIGINT of a start in the
    // background) stays ignored. Without its pipe it takes no signal, and
    // each still ends the program at once. One watcher at a time.
    explicit CEndSignalWatcher(std::function<void(int signal)> ended, eAfter after = eAfter::FormerHandlers);
    // The former handlers come back (eAfter::FormerHandlers) before the pipe
    // closes; the handler never writes to it once the watcher has gone, nor
    // into a descriptor that took one of its numbers.
    ~CEndSignalWatcher();
    CEndSignalWatcher(const CEndSignalWatcher&) = delete;
    CEndSignalWatcher& operator=(const CEndSignalWatcher&) = delete;

    // A signal came and `ended` ran.
    [[nodiscard]] bool Ended() const { return m_ended; }

private:
    struct sFormer
    {
        int signal;
        struct sigaction action;
    };

    void OnReadable();

    std::function<void(int)> m_onEnd;
    CDescriptor m_readEnd;
    CDescriptor m_writeEnd;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::vector<sFormer> m_former;
    eAfter m_after;
    bool m_ended = false;
};
