// A scripted client of the device server for tests: reads one command per
// line on stdin, speaks the pipe protocol, answers one or more lines on stdout.
//
//   register            -> registered | error <step>
//   init                -> init ok | timeout
//   list                -> nic <nicMac> <issuedMac> <name> (one per record), then list <n>
//   listen <mac>...     -> listen ok | timeout
//   send <selector> <hex frame> -> sent
//   raw <hex bytes>     -> sent            (one write on the server pipe, as given)
//   frame <ms>          -> frame <nicMac> <dst> <n> <hex frame> | timeout
//   count <ms>          -> count <frames received within the time>
//   again               -> connected again | error  (a second connection to its server pipe, left unused)
//   stall / resume      -> stalled / resumed   (stop / go on reading the client pipe)
//   closed <ms>         -> closed | timeout    (the server's end went away)
//   await <code> <ms>   -> got | timeout       (the next message of that code)
//   garbage <n>         -> garbage sent        (n one-byte messages and n whose length runs past their bytes)
//   churn <n>           -> churned <k>         (k connections to the registration pipe, each closed at once)
//   flood <n>           -> flooded <k>         (k silent connections to the registration pipe, held)
//   unflood             -> unflooded <k>       (closes them; k of them the server had closed already)
//   quit

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "DeviceServerModule/TestFrames.h"
#include "DeviceServerModule/protocol/CMessageCutter.h"
#include "DeviceServerModule/protocol/PipeProtocol.h"
#include "DeviceServerModule/protocol/sSpoofedMAC.h"
#include "platform/CPipe.h"
#include "platform/StdDescriptors.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

using devservertest::FromHex;
using devservertest::Hex;

ipc::MacBytes ParseMac(const std::string& text)
{
    ipc::MacBytes mac{};
    unsigned v[6] = {};
    if (std::sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) == 6) {
        for (int i = 0; i < 6; ++i) {
            mac[i] = static_cast<std::uint8_t>(v[i]);
        }
    }
    return mac;
}

class Probe {
public:
    std::string Register()
    {
        auto& pipe = CPipe::GetInstance();
        int def = 0;
        for (auto until = std::chrono::steady_clock::now() + 20s; def == 0 && std::chrono::steady_clock::now() < until;) {
            def = pipe.OpenPipe(ipc::kDefaultPipeName);
            if (def == 0) {
                std::this_thread::sleep_for(20ms);
            }
        }
        if (def == 0) {
            return "error open";
        }
        const std::string name = ipc::ClientPipeName(::getpid());
        m_read = pipe.CreateServerPipe(name.c_str(), ipc::kPipeBufferSize);
        if (m_read == 0) {
            return "error create";
        }
        const Bytes registration = ipc::BuildRegisterClient(name).value();
        const int written = pipe.WritePipe(def, registration.data(), static_cast<std::uint32_t>(registration.size()));
        pipe.ClosePipe(def);
        if (written != 0) {
            return "error write";
        }
        if (!pipe.WaitForClientFor(m_read, 20000)) {
            return "error wait";
        }
        Bytes answer(ipc::kPipeBufferSize);
        std::uint32_t n = 0;
        if (pipe.ReadPipeFor(m_read, answer.data(), ipc::kPipeBufferSize, &n, 10000) != PipeReadResult::Whole) {
            return "error answer";
        }
        const auto tlv = ipc::ParseMessage(std::span(answer.data(), n));
        if (!tlv || tlv->type != IPC_REGISTER_CLIENT_RSP) {
            return "error answer";
        }
        m_serverPipeName = ipc::ParseRegisterClientRsp(tlv->payload);
        m_write = pipe.OpenPipe(m_serverPipeName.c_str());
        if (m_write == 0) {
            return "error open server pipe";
        }
        m_reader = std::thread([this] { ReadLoop(); });
        return "registered";
    }

    // One more connection to the server pipe, as a misbehaving client makes it;
    // kept open and unused until the process ends.
    std::string ConnectAgain()
    {
        const int extra = CPipe::GetInstance().OpenPipe(m_serverPipeName.c_str());
        if (extra == 0) {
            return "error";
        }
        m_extra.push_back(extra);
        return "connected again";
    }

    void Write(const Bytes& message) const
    {
        CPipe::GetInstance().WritePipe(m_write, message.data(), static_cast<std::uint32_t>(message.size()));
    }

    // The next message of this type (frames of other types are kept).
    std::optional<Bytes> Await(std::uint16_t type, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_lock);
        const auto until = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            for (auto it = m_messages.begin(); it != m_messages.end(); ++it) {
                if (ipc::ParseMessage(*it)->type == type) {
                    Bytes message = std::move(*it);
                    m_messages.erase(it);
                    return message;
                }
            }
            if (m_changed.wait_until(lock, until) == std::cv_status::timeout) {
                return std::nullopt;
            }
        }
    }

    bool AwaitClosed(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, timeout, [&] { return m_closed; });
    }

    void SetStalled(bool stalled)
    {
        {
            std::lock_guard lock(m_lock);
            m_stalled = stalled;
        }
        m_changed.notify_all();
    }

    ~Probe()
    {
        if (m_reader.joinable()) {
            CPipe::GetInstance().DisconnectPipe(m_read);
            SetStalled(false);
            m_reader.join();
        }
    }

private:
    void ReadLoop()
    {
        auto& pipe = CPipe::GetInstance();
        CMessageCutter cutter;
        Bytes chunk(ipc::kPipeBufferSize);
        for (;;) {
            {
                std::unique_lock lock(m_lock);
                m_changed.wait(lock, [&] { return !m_stalled; });
            }
            std::uint32_t n = 0;
            const auto result = pipe.ReadPipe(m_read, chunk.data(), ipc::kPipeBufferSize, &n);
            if (result == PipeReadResult::Failed) {
                break;
            }
            cutter.Feed(std::span(chunk.data(), n), [&](std::span<const std::uint8_t> message) {
                std::lock_guard lock(m_lock);
                m_messages.emplace_back(message.begin(), message.end());
                m_changed.notify_all();
            });
        }
        std::lock_guard lock(m_lock);
        m_closed = true;
        m_changed.notify_all();
    }

    int m_read = 0;
    int m_write = 0;
    std::string m_serverPipeName;
    std::vector<int> m_extra;
    std::thread m_reader;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Bytes> m_messages;   // guarded by m_lock
    bool m_closed = false;          // guarded by m_lock
    bool m_stalled = false;         // guarded by m_lock
};

// Connections to the registration pipe closed as soon as they are made.
std::size_t Churn(std::size_t count)
{
    auto& pipe = CPipe::GetInstance();
    std::size_t made = 0;
    for (auto until = std::chrono::steady_clock::now() + 30s; made < count && std::chrono::steady_clock::now() < until;) {
        if (const int handle = pipe.OpenPipe(ipc::kDefaultPipeName); handle != 0) {
            pipe.ClosePipe(handle);
            ++made;
        } else {
            std::this_thread::sleep_for(1ms);   // the server's queue is full a moment
        }
    }
    return made;
}

// Connections to the registration pipe that never send a byte, as a
// misbehaving local process makes them.
class Flood {
public:
    ~Flood() { Close(); }

    std::size_t Open(std::size_t count)
    {
        RaiseDescriptorLimit(count + 64);
        auto& pipe = CPipe::GetInstance();
        // A server busy taking earlier ones may keep its queue full a moment.
        for (auto until = std::chrono::steady_clock::now() + 10s;
             m_handles.size() < count && std::chrono::steady_clock::now() < until;) {
            if (const int handle = pipe.OpenPipe(ipc::kDefaultPipeName); handle != 0) {
                m_handles.push_back(handle);
            } else {
                std::this_thread::sleep_for(1ms);
            }
        }
        return m_handles.size();
    }

    // Closes every connection; returns how many the server had closed first.
    std::size_t Close()
    {
        auto& pipe = CPipe::GetInstance();
        std::size_t closedByServer = 0;
        for (const int handle : m_handles) {
            closedByServer += pipe.InputWaiting(handle) == 1 ? 1 : 0;
            pipe.ClosePipe(handle);
        }
        m_handles.clear();
        return closedByServer;
    }

private:
    static void RaiseDescriptorLimit(std::size_t wanted)
    {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= wanted) {
            return;
        }
        rlimit raised{wanted, std::max<rlim_t>(limit.rlim_max, wanted)};   // a higher hard limit needs root
        if (::setrlimit(RLIMIT_NOFILE, &raised) != 0) {
            limit.rlim_cur = limit.rlim_max;
            (void)::setrlimit(RLIMIT_NOFILE, &limit);
        }
    }

    std::vector<int> m_handles;
};

} // namespace

int main()
{
    KeepStandardDescriptorsOpen();
    Probe probe;
    Flood flood;
    std::string line;
    auto say = [](const std::string& text) { std::cout << text << std::endl; };
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "register") {
            say(probe.Register());
        } else if (command == "init") {
            probe.Write(ipc::BuildMessage(IPC_INIT_REQ).value());
            say(probe.Await(IPC_INIT_RSP, 5s) ? "init ok" : "timeout");
        } else if (command == "list") {
            probe.Write(ipc::BuildMessage(IPC_GET_NIC_LIST_REQ).value());
            const auto answer = probe.Await(IPC_GET_NIC_LIST_RSP, 5s);
            if (!answer) {
                say("timeout");
                continue;
            }
            const auto records = ipc::ParseNicListRsp(ipc::ParseMessage(*answer)->payload);
            for (const auto& r : records) {
                say("nic " + ipc::MacToString(r.nicMac) + " " + ipc::MacToString(r.spoofedMac) + " " +
                    sSpoofedMAC::GetText(r.name));
            }
            say("list " + std::to_string(records.size()));
        } else if (command == "listen") {
            std::vector<ipc::MacBytes> macs;
            std::string mac;
            while (words >> mac) {
                macs.push_back(ParseMac(mac));
            }
            probe.Write(ipc::BuildListenOnNics(macs));
            say(probe.Await(IPC_LISTEN_ON_NICS_RSP, 5s) ? "listen ok" : "timeout");
        } else if (command == "send") {
            std::string selector;
            std::string frame;
            words >> selector >> frame;
            probe.Write(ipc::BuildFrameMessage({}, ParseMac(selector), FromHex(frame)).value());
            say("sent");
        } else if (command == "raw") {
            std::string bytes;
            words >> bytes;
            probe.Write(FromHex(bytes));
            say("sent");
        } else if (command == "frame" || command == "count") {
            int ms = 0;
            words >> ms;
            if (command == "frame") {
                const auto message = probe.Await(IPC_ETH_FRAME, std::chrono::milliseconds(ms));
                if (!message) {
                    say("timeout");
                    continue;
                }
                const auto body = ipc::ParseFrameMessage(ipc::ParseMessage(*message)->payload);
                say("frame " + ipc::MacToString(body->mac0) + " " + ipc::MacToString(body->mac6) + " " +
                    std::to_string(body->frame.size()) + " " + Hex(body->frame));
            } else {
                int count = 0;
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
                while (probe.Await(IPC_ETH_FRAME, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      until - std::chrono::steady_clock::now()))) {
                    ++count;
                }
                say("count " + std::to_string(count));
            }
        } else if (command == "again") {
            say(probe.ConnectAgain());
        } else if (command == "stall" || command == "resume") {
            probe.SetStalled(command == "stall");
            say(command == "stall" ? "stalled" : "resumed");
        } else if (command == "closed") {
            int ms = 0;
            words >> ms;
            say(probe.AwaitClosed(std::chrono::milliseconds(ms)) ? "closed" : "timeout");
        } else if (command == "await") {
            int code = 0;
            int ms = 0;
            words >> code >> ms;
            say(probe.Await(static_cast<std::uint16_t>(code), std::chrono::milliseconds(ms)) ? "got" : "timeout");
        } else if (command == "garbage") {
            std::size_t count = 0;
            words >> count;
            for (std::size_t i = 0; i < count; ++i) {
                probe.Write(Bytes{0x07});
                probe.Write(Bytes{0x07, 0x00, 0xFE, 0x05, 0x00, 0x00});
            }
            say("garbage sent");
        } else if (command == "churn") {
            std::size_t count = 0;
            words >> count;
            say("churned " + std::to_string(Churn(count)));
        } else if (command == "flood") {
            std::size_t count = 0;
            words >> count;
            say("flooded " + std::to_string(flood.Open(count)));
        } else if (command == "unflood") {
            say("unflooded " + std::to_string(flood.Close()));
        } else if (command == "quit") {
            break;
        } else {
            say("unknown");
        }
    }
    return 0;
}
