#pragma once
// MAC claims of one pretend network namespace, kept in memory: every
// wrapper given the same object meets the others' claims, as servers of one
// namespace do; the test can hold MACs as another server or a squatter
// would, and make claims fail as a process without descriptors finds.

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "DeviceServerModule/CBaseMacClaims.h"

class FakeMacClaims final : public CBaseMacClaims {
public:
    // Set: every Take fails with this errno, as EMFILE does.
    std::atomic<int> failWith{0};
    std::atomic<int> takes{0};   // Take calls so far

    Attempt Take(const _MacAddress& mac) override
    {
        ++takes;
        if (const int error = failWith.load(); error != 0) {
            return {nullptr, error};
        }
        auto claim = Hold(mac);
        const int error = claim ? 0 : EADDRINUSE;
        return {std::move(claim), error};
    }
    // Takes the MAC for someone outside (another server, a squatter) until
    // the claim is dropped; null when it is held already.
    std::unique_ptr<Claim> Hold(const _MacAddress& mac)
    {
        std::lock_guard lock(m_state->lock);
        if (!m_state->held.insert(mac.ToString()).second) {
            return nullptr;
        }
        return std::make_unique<HeldClaim>(m_state, mac.ToString());
    }
    [[nodiscard]] bool Held(const _MacAddress& mac) const
    {
        std::lock_guard lock(m_state->lock);
        return m_state->held.contains(mac.ToString());
    }
    [[nodiscard]] std::size_t HeldCount() const
    {
        std::lock_guard lock(m_state->lock);
        return m_state->held.size();
    }

private:
    struct State {
        mutable std::mutex lock;
        std::set<std::string> held;
    };
    class HeldClaim final : public Claim {
    public:
        HeldClaim(std::shared_ptr<State> state, std::string name) : m_state(std::move(state)), m_name(std::move(name)) {}
        ~HeldClaim() override
        {
            std::lock_guard lock(m_state->lock);
            m_state->held.erase(m_name);
        }
        HeldClaim(const HeldClaim&) = delete;
        HeldClaim& operator=(const HeldClaim&) = delete;

    private:
        std::shared_ptr<State> m_state;
        std::string m_name;
    };

    std::shared_ptr<State> m_state = std::make_shared<State>();
};
