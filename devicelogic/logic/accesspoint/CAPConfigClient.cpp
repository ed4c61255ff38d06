#include "devicelogic/logic/accesspoint/CAPConfigClient.h"

#include "devicelogic/logic/accesspoint/CAPCommandTable.h"
#include "devicelogic/logic/accesspoint/CAPSessions.h"
#include "devicelogic/logic/common/LogicTypes.h"
#include "platform/CEvent.h"

CAPConfigClient::CAPConfigClient(CAPSessions& sessions, uint32_t replyWaitMs)
    : m_sessions(sessions), m_parser(sessions), m_replyWaitMs(replyWaitMs)
{
}

void CAPConfigClient::RegisterAPRxCallback()
{
    m_sessions.SetAPRxCallback(
        [this](sDeviceInfoEx& record, std::string_view block) { return m_parser.ProcessAPResponse(&record, block); });
}

int CAPConfigClient::Run(const sAPRequest& request, std::string command)
{
    // Shared with the session, which may still signal it after a time-out.
    auto done = std::make_shared<CEvent>();
    done->Reset();
    const int started = m_sessions.GetTelnetSocketDataFrmDevice(request, std::move(command), done);
    if (started != 0) {
        m_sessions.SetAPMode(request.apMac, AP_MODE_NONE);
        return started;
    }
    if (done->Wait(m_replyWaitMs) != 0) {
        // Nothing may stay busy: the session is ended, not left open.
        m_sessions.SetAPMode(request.apMac, AP_MODE_NONE);
        m_sessions.EndSession(request.apMac);
        return LOGIC_AP_TIMEOUT;
    }
    return 0;
}

int CAPConfigClient::GetTelnetSocketDataFrmDevice(const sAPRequest& request, sAPConfigInfo& config)
{
    if (m_sessions.GetAPState(request.apMac) != 0) {
        return LOGIC_FAILURE;
    }
    std::string line;
    int count = 0;
    if (CAPCommandTable::BuildAPCommand(CAPCommandTable::kKindGet, AP_PARAM_SSID, nullptr, line, count) != 0) {
        return LOGIC_FAILURE;
    }
    sAPRequest get = request;
    get.mode = AP_MODE_GET;
    get.repliesExpected = 0;
    return ReadAPConfig(get, std::move(line), config);
}

int CAPConfigClient::ReadAPConfig(sAPRequest request, std::string command, sAPConfigInfo& config)
{
    const int run = Run(request, std::move(command));
    if (run != 0) {
        return run;
    }
    const int settings = m_sessions.GetTelnetConfigInfo(request.apMac, config);
    int status = 0;
    if (m_sessions.GetTelnetStatus(request.apMac, status) != 0) {
        return LOGIC_FAILURE; // the access point left meanwhile
    }
    // A failure reply wins; empty settings are no success either.
    return status != 0 ? status : settings;
}

int CAPConfigClient::SetAPConfigData(const sAPRequest& request, const sAPConfigParam& settings)
{
    if (m_sessions.GetAPState(request.apMac) != 0) {
        return LOGIC_FAILURE;
    }
    std::string block;
    int count = 0;
    if (CAPCommandTable::BuildAPCommand(CAPCommandTable::kKindSet, 0, &settings, block, count) != 0) {
        return LOGIC_FAILURE;
    }
    sAPRequest set = request;
    set.mode = AP_MODE_SET;
    set.repliesExpected = count;
    const int run = Run(set, std::move(block));
    if (run != 0) {
        return run;
    }
    int status = 0;
    if (m_sessions.GetTelnetStatus(request.apMac, status) != 0) {
        return LOGIC_FAILURE;
    }
    return status;
}
