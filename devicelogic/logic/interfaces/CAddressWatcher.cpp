#include "devicelogic/logic/interfaces/CAddressWatcher.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

template <class E>
E Worse(E a, E b)
{
    return static_cast<int>(a) >= static_cast<int>(b) ? a : b;
}

void CloseDescriptor(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace

bool CAddressWatcher::HasAddressChange(std::span<const uint8_t> datagram)
{
    size_t at = 0;
    while (at + sizeof(nlmsghdr) <= datagram.size()) {
        nlmsghdr header{};
        std::memcpy(&header, datagram.data() + at, sizeof header);
        if (header.nlmsg_len < sizeof header || header.nlmsg_len > datagram.size() - at) {
            return false;
        }
        if (header.nlmsg_type == RTM_NEWADDR || header.nlmsg_type == RTM_DELADDR) {
            return true;
        }
        at += NLMSG_ALIGN(header.nlmsg_len);
    }
    return false;
}

CAddressWatcher::CAddressWatcher(AddressWatcherSettings settings) : m_settings(settings) {}

CAddressWatcher::~CAddressWatcher()
{
    Stop();
}

bool CAddressWatcher::Start(EventFn onEvent)
{
    std::lock_guard lock(m_lock);
    if (m_thread.joinable()) {
        if (m_running) {
            return true;
        }
        // A thread that ended by itself: joined before a new one starts.
        m_thread.join();
        CloseDescriptor(m_socket);
        CloseDescriptor(m_stop);
    }
    // Made here, so the socket belongs to the caller's network namespace.
    m_socket = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    m_stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_socket < 0 || m_stop < 0) {
        CloseDescriptor(m_socket);
        CloseDescriptor(m_stop);
        return false;
    }
    if (m_settings.receiveBuffer > 0) {
        ::setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &m_settings.receiveBuffer, sizeof m_settings.receiveBuffer);
    }
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_IPV4_IFADDR;
    if (::bind(m_socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        CloseDescriptor(m_socket);
        CloseDescriptor(m_stop);
        return false;
    }
    m_running = true;
    m_thread = std::thread([this, onEvent = std::move(onEvent)] { Run(onEvent); });
    return true;
}

void CAddressWatcher::Stop()
{
    std::lock_guard lock(m_lock);
    if (!m_thread.joinable()) {
        return;
    }
    const uint64_t one = 1;
    // A full counter still wakes the thread, so the result does not matter.
    [[maybe_unused]] const ssize_t written = ::write(m_stop, &one, sizeof one);
    m_thread.join();
    CloseDescriptor(m_socket);
    CloseDescriptor(m_stop);
}

bool CAddressWatcher::WaitReadable(int timeoutMs, bool& readable)
{
    readable = false;
    std::array<pollfd, 2> fds{{{m_socket, POLLIN, 0}, {m_stop, POLLIN, 0}}};
    for (;;) {
        const int ready = ::poll(fds.data(), fds.size(), timeoutMs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0 || fds[1].revents != 0 || (fds[0].revents & POLLNVAL) != 0) {
            return false;
        }
        // An overflow shows as POLLERR: the read that follows reports it as ENOBUFS.
        readable = (fds[0].revents & (POLLIN | POLLERR)) != 0;
        return true;
    }
}

CAddressWatcher::Drain CAddressWatcher::DrainSocket()
{
    std::array<uint8_t, 16384> buffer;
    Drain found = Drain::Nothing;
    for (;;) {
        sockaddr_nl sender{};
        socklen_t senderLength = sizeof sender;
        const ssize_t n = ::recvfrom(m_socket, buffer.data(), buffer.size(), 0,
                                     reinterpret_cast<sockaddr*>(&sender), &senderLength);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return found;
            }
            // The kernel dropped notifications: they are lost, the socket is not.
            if (errno == ENOBUFS) {
                found = Drain::Overflow;
                continue;
            }
            return Drain::Failed;
        }
        // Only the kernel speaks for the addresses; anything else is ignored.
        if (sender.nl_pid != 0 || n == 0) {
            continue;
        }
        if (HasAddressChange(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(n)))) {
            found = Worse(found, Drain::Changes);
        }
    }
}

void CAddressWatcher::Run(EventFn onEvent)
{
    onEvent(AddressEvent::Started);
    const int settleMs = static_cast<int>(m_settings.settle.count());
    for (;;) {
        bool readable = false;
        if (!WaitReadable(-1, readable)) {
            break;
        }
        if (!readable) {
            continue;
        }
        Drain burst = DrainSocket();
        // Gather what follows closely, within a bound, into the same burst.
        const auto burstEnd = std::chrono::steady_clock::now() + m_settings.longestBurst;
        bool stopped = false;
        while (burst != Drain::Failed && std::chrono::steady_clock::now() < burstEnd) {
            if (!WaitReadable(settleMs, readable)) {
                stopped = true;
                break;
            }
            if (!readable) {
                break;
            }
            burst = Worse(burst, DrainSocket());
        }
        if (burst == Drain::Failed || stopped) {
            break;
        }
        if (burst == Drain::Overflow) {
            ++m_overflows;
            onEvent(AddressEvent::Overflowed);
        } else if (burst == Drain::Changes) {
            onEvent(AddressEvent::Changed);
        }
    }
    m_running = false;
    onEvent(AddressEvent::Ended);
}
