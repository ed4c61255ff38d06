#include "CSockt.h"

#include <cerrno>

#include <unistd.h>

int CSockt::Create(int family, int type, int protocol)
{
    // Close-on-exec, so a started program never inherits a session.
    return ::socket(family, type | SOCK_CLOEXEC, protocol);
}

int CSockt::SetOption(int socket, int level, int option, const void* value, socklen_t length)
{
    return ::setsockopt(socket, level, option, value, length);
}

int CSockt::Close(int socket)
{
    return ::close(socket);
}

int CSockt::Connect(int socket, const sockaddr* address, socklen_t length)
{
    return ::connect(socket, address, length);
}

ssize_t CSockt::Send(int socket, const void* data, size_t length)
{
    // A peer that went away must give -1 (EPIPE), not end the process.
    return ::send(socket, data, length, MSG_NOSIGNAL);
}

ssize_t CSockt::Receive(int socket, void* buffer, size_t size)
{
    ssize_t n;
    do {
        n = ::recv(socket, buffer, size, 0);
    } while (n < 0 && errno == EINTR);
    return n;
}

int CSockt::Bind(int socket, const sockaddr* address, socklen_t length)
{
    return ::bind(socket, address, length);
}
