#pragma once
// The read chain of an access point's settings: each get reply is routed to
// its parser by the parameter path at the start of a reply line, and each
// parser asks the next question or ends the session.

#include <string_view>

#include "platform/APRecords.h"

class CAPSessions;

class CAPReplyParser {
public:
    explicit CAPReplyParser(CAPSessions& sessions) : m_sessions(sessions) {}

    // One get reply block (the session's receive callback, under the
    // access-point lock). A "FAIL 9002" line sets the status -1 and ends the
    // read with "quit". Otherwise the first parameter row (in table order)
    // whose path starts a line as "<path> = <value>" takes the value. A block
    // that names no row ends the session. The parser's result, or 1.
    int ProcessAPResponse(sDeviceInfoEx* record, std::string_view block);

    int ParseSSIDResponse(sDeviceInfoEx* record, std::string_view value);
    int ParseBeaconTypeResponse(sDeviceInfoEx* record, std::string_view value);
    int ParseAuthModeResponse(sDeviceInfoEx* record, std::string_view value);
    // KeyPassphrase and WEPKey: an empty value asks for the PreSharedKey.
    int ParseKeyPassphraseResponse(sDeviceInfoEx* record, std::string_view value);
    int ParsePreSharedKeyResponse(sDeviceInfoEx* record, std::string_view value);

private:
    // Submits the get line of `paramId` on the ready session; a failure ends it.
    int AskNext(sDeviceInfoEx& record, int paramId);
    // A read that cannot go on: the session ends and its caller wakes.
    int Stop(sDeviceInfoEx& record);

    CAPSessions& m_sessions;
};
