#pragma once
// Abstract base of the socket wrapper used by the access-point command
// sessions, so they can run on a fake. The concrete class is CSockt.

#include <cstddef>

#include <sys/socket.h>
#include <sys/types.h>

class CBaseSocket
{
public:
    virtual ~CBaseSocket() = default;

    // A new socket descriptor, or -1. Descriptor 0 is never handed out while
    // descriptors 0-2 are kept open (KeepStandardDescriptorsOpen).
    virtual int Create(int family, int type, int protocol) = 0;
    // setsockopt: 0 or -1.
    virtual int SetOption(int socket, int level, int option, const void* value, socklen_t length) = 0;
    // close: 0 or -1.
    virtual int Close(int socket) = 0;
    // Blocking connect: 0 or -1.
    virtual int Connect(int socket, const sockaddr* address, socklen_t length) = 0;
    // Bytes sent, or -1. Never raises SIGPIPE.
    virtual ssize_t Send(int socket, const void* data, size_t length) = 0;
    // Bytes received, 0 when the peer closed, or -1.
    virtual ssize_t Receive(int socket, void* buffer, size_t size) = 0;
    // bind: 0 or -1.
    virtual int Bind(int socket, const sockaddr* address, socklen_t length) = 0;
};
