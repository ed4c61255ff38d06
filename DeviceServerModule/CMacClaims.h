#pragma once
// Claims on issued MACs as abstract AF_UNIX socket names ("@halvex-mac-"
// and the MAC's text). Those names belong to the network namespace, not to
// a user or a folder, so the servers of every user there meet on them; a
// name is free again once its socket's last descriptor closes, also when
// the server is killed. Each held claim is one descriptor.

#include <string>

#include "DeviceServerModule/CBaseMacClaims.h"

class CMacClaims final : public CBaseMacClaims {
public:
    // EADDRINUSE when another process of the namespace holds the MAC (a
    // server, or anyone who took the name), else socket()'s or bind()'s
    // errno (EMFILE: no descriptor left).
    [[nodiscard]] Attempt Take(const _MacAddress& mac) override;

    // The claim's abstract name, without its leading zero byte.
    [[nodiscard]] static std::string ClaimName(const _MacAddress& mac);
};
