#pragma once
// The facade's access-point read and write: submit the first command of the
// chain and wait until the session completes (at most 10000 ms).

#include <cstdint>
#include <memory>
#include <string>

#include "devicelogic/logic/accesspoint/APConfigParam.h"
#include "devicelogic/logic/accesspoint/CAPReplyParser.h"
#include "platform/APRecords.h"

class CAPSessions;
class CEvent;

class CAPConfigClient {
public:
    CAPConfigClient(CAPSessions& sessions, uint32_t replyWaitMs = 10000);

    // Installs the reply parsers as the sessions' receive callback.
    void RegisterAPRxCallback();

    // The read: 0 with the settings; 1 busy, not listed, connect failed, or
    // the read ended without an SSID and mode name; 38 no completion in
    // time (the session is ended); -1 "FAIL 9002".
    int GetTelnetSocketDataFrmDevice(const sAPRequest& request, sAPConfigInfo& config);
    int ReadAPConfig(sAPRequest request, std::string command, sAPConfigInfo& config);
    // The write: 0 done; 1 busy, settings refused (nothing sent), start
    // failed, or the access point left or ended before every reply; 38 no
    // completion in time (the session is ended); -1 "FAIL 9002".
    int SetAPConfigData(const sAPRequest& request, const sAPConfigParam& settings);

    [[nodiscard]] CAPReplyParser& Parser() { return m_parser; }

private:
    // Submits `command` and waits; 0 when the session signalled completion,
    // else the failed start's result or 38. The caller's mode is reset on failure.
    int Run(const sAPRequest& request, std::string command);

    CAPSessions& m_sessions;
    CAPReplyParser m_parser;
    const uint32_t m_replyWaitMs;
};
