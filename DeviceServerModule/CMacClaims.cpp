#include "DeviceServerModule/CMacClaims.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A bound stream socket that never listens: a connect to its name is
// refused and nothing can be sent to it, so the name costs nothing but
// the descriptor.
class SocketClaim final : public CBaseMacClaims::Claim {
public:
    // Not inherited: a program the server started must not keep a claim alive.
    SocketClaim() : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~SocketClaim() override
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    SocketClaim(const SocketClaim&) = delete;
    SocketClaim& operator=(const SocketClaim&) = delete;

    [[nodiscard]] int Fd() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

std::string CMacClaims::ClaimName(const _MacAddress& mac)
{
    return "halvex-mac-" + mac.ToString();
}

CBaseMacClaims::Attempt CMacClaims::Take(const _MacAddress& mac)
{
    const std::string name = ClaimName(mac);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path[0] stays zero: an abstract name, no file anywhere.
    static_assert(sizeof "halvex-mac-00:00:00:00:00:00" < sizeof address.sun_path);
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());

    auto claim = std::make_unique<SocketClaim>();
    if (claim->Fd() < 0 || ::bind(claim->Fd(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        return {nullptr, errno};   // the socket, if any, closes with `claim`
    }
    return {std::move(claim), 0};
}
