#pragma once
// Access-point discovery: the raw-frame callback that takes LLDP, ARP and
// RARP frames, the access points' LLDP announcements entering and refreshing
// the list, and the copy-out that drops the silent ones.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "devicelogic/logic/accesspoint/CAPSessions.h"
#include "platform/APRecords.h"

class CAddressAssigner;

class CAPDiscovery {
public:
    using SecondsFn = std::function<uint32_t()>;

    // `silenceS`: an access point not heard for longer leaves the list at the next copy-out.
    CAPDiscovery(CAPSessions& sessions, CAddressAssigner& assigner, CStatusReporter& status, SecondsFn now,
                 uint32_t silenceS = 6);

    // 0 when the frame was taken (LLDP, every ARP and RARP frame), 1 to let
    // the comm module handle it. ARP replies and RARP requests go on to
    // address assignment.
    int RawFrameCallBackFn(const _MacAddress& destination, std::span<const uint8_t> frame);
    // An access point's announcement enters or refreshes the list; 1.
    int ProcessLLDPFrame(const _MacAddress& destination, std::span<const uint8_t> frame);
    // 0 with an address in the interface's subnet; 1 when the frame names
    // none of our interfaces (the list is left alone); else assignment's result.
    int AddAPDevice(sDeviceInfoEx fresh);
    // Caller holds the access-point lock.
    void UpdateAPDevice(CAPSessions::sEntry& stored, const sDeviceInfoEx& fresh);
    // Appends a copy of every access point heard within the silence, in key
    // order: 0; 1 for an empty list.
    int GetLocalAPDeviceList(std::vector<sDeviceInfoEx>& list);
    // Empties the interface's assignment maps and addresses; 0.
    int ClearNICAddressMaps(sNICInfoEx& nic);

private:
    CAPSessions& m_sessions;
    CAddressAssigner& m_assigner;
    CStatusReporter& m_status;
    SecondsFn m_now;
    const uint32_t m_silenceS;
};
