#pragma once
// A stand-in for the device server behind the pipe link: answers init,
// interface-list and listen requests, records frame messages, and hands
// them to a scripted device that may answer with confirms.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "DeviceServerModule/protocol/PipeProtocol.h"
#include "DeviceServerModule/protocol/sSpoofedMAC.h"
#include "devicelogic/comm/engine/CBaseClientIPC.h"

namespace commtest {

// The cross-process init lock as the engine takes it, always had at once
// (no other process to wait for).
inline std::shared_ptr<void> FreeInitLock(std::chrono::milliseconds)
{
    return std::make_shared<int>(0);
}

class FakeServerLink : public CBaseClientIPC {
public:
    // Gets each frame sent (selector, frame); may call Deliver to answer.
    using DeviceFn = std::function<void(const ipc::MacBytes& selector, std::span<const uint8_t> frame)>;

    int connectResult = IPC_OK;
    int sendResult = IPC_OK;
    bool answerInit = true;
    std::vector<uint8_t> initPayload;
    bool answerList = true;
    bool answerListen = true;
    std::vector<sSpoofedMAC> nics;
    DeviceFn device;
    // Off for a link that lives through millions of sends (the fuzz target).
    bool recordSent = true;

    int Connect(MessageFn onMessage, StatusFn) override
    {
        std::lock_guard lock(m_lock);
        ++connects;
        m_onMessage = std::move(onMessage);
        return connectResult;
    }

    int Send(std::span<const uint8_t> message) override
    {
        if (recordSent) {
            std::lock_guard lock(m_lock);
            sent.emplace_back(message.begin(), message.end());
        }
        if (sendResult != IPC_OK) {
            return sendResult;
        }
        auto tlv = ipc::ParseMessage(message);
        if (!tlv) return IPC_WRITE_FAILED;
        switch (tlv->type) {
        case IPC_INIT_REQ:
            if (answerInit) Deliver(*ipc::BuildMessage(IPC_INIT_RSP, initPayload));
            break;
        case IPC_GET_NIC_LIST_REQ:
            if (answerList) Deliver(ipc::BuildNicListRsp(nics));
            break;
        case IPC_LISTEN_ON_NICS_REQ:
            if (answerListen) Deliver(*ipc::BuildMessage(IPC_LISTEN_ON_NICS_RSP));
            break;
        case IPC_ETH_FRAME:
            // What already waited in the link is read before any answer.
            DeliverWaiting();
            if (device) {
                auto body = ipc::ParseFrameMessage(tlv->payload);
                device(body->mac6, body->frame);
            }
            break;
        default:
            break;
        }
        return IPC_OK;
    }

    void Disconnect() override {}

    void DeliverWaiting() override
    {
        std::vector<std::vector<uint8_t>> messages;
        {
            std::lock_guard lock(m_lock);
            messages.swap(waiting);
        }
        for (const auto& m : messages) Deliver(m);
    }

    void Deliver(std::span<const uint8_t> message)
    {
        MessageFn cb;
        {
            std::lock_guard lock(m_lock);
            cb = m_onMessage;
        }
        if (cb) cb(message);
    }

    // A captured frame as the server passes it: interface MAC, destination, frame.
    void DeliverFrame(const ipc::MacBytes& nic, std::span<const uint8_t> frame)
    {
        ipc::MacBytes dst{};
        std::copy_n(frame.begin(), 6, dst.begin());
        Deliver(*ipc::BuildFrameMessage(nic, dst, frame));
    }

    size_t FramesSent() const
    {
        std::lock_guard lock(m_lock);
        size_t n = 0;
        for (const auto& m : sent) n += (m.size() > 1 && m[0] == IPC_ETH_FRAME) ? 1 : 0;
        return n;
    }

    int connects = 0;
    std::vector<std::vector<uint8_t>> sent;
    // Messages already in the link, which came before the request now sent.
    std::vector<std::vector<uint8_t>> waiting; // guarded by m_lock once the engine runs

private:
    mutable std::mutex m_lock;
    MessageFn m_onMessage;
};

inline sSpoofedMAC Nic(const ipc::MacBytes& nic, const ipc::MacBytes& spoofed, const char* name)
{
    sSpoofedMAC r;
    r.nicMac = nic;
    r.spoofedMac = spoofed;
    sSpoofedMAC::SetText(r.name, name);
    sSpoofedMAC::SetText(r.description, name);
    return r;
}

} // namespace commtest
