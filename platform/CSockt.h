#pragma once
// POSIX sockets behind CBaseSocket: every result is the system call's own,
// unchanged; errno holds the reason of a -1.

#include "CBaseSocket.h"

class CSockt : public CBaseSocket
{
public:
    int Create(int family, int type, int protocol) override;
    int SetOption(int socket, int level, int option, const void* value, socklen_t length) override;
    int Close(int socket) override;
    int Connect(int socket, const sockaddr* address, socklen_t length) override;
    ssize_t Send(int socket, const void* data, size_t length) override;
    ssize_t Receive(int socket, void* buffer, size_t size) override;
    int Bind(int socket, const sockaddr* address, socklen_t length) override;
};
