#pragma once
// Claims on issued MACs that every device server of one network namespace
// respects, whoever runs it: a server issues a MAC only while it holds the
// MAC's claim, so no two servers there issue one MAC at once.

#include <memory>

#include "platform/MacAddress.h"

class CBaseMacClaims {
public:
    // A held claim. Destroying it gives the MAC up; so does the end of the
    // process that holds it, however it ends.
    class Claim {
    public:
        virtual ~Claim() = default;
    };
    struct Attempt {
        std::unique_ptr<Claim> claim;   // set when the MAC is this server's now
        int error = 0;                  // else why: EADDRINUSE when another holds it
    };

    virtual ~CBaseMacClaims() = default;
    [[nodiscard]] virtual Attempt Take(const _MacAddress& mac) = 0;
};
