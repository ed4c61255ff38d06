#pragma once
// The registered status callback of one device-logic object, and the trace
// lines "<step> - Entering", "... - Locked" and so on that go through it.

#include <mutex>
#include <string>
#include <string_view>

#include "devicelogic/logic/common/LogicTypes.h"

class CStatusReporter {
public:
    void SetCallback(LogicStatusCBFn callback);
    // Dropped while no callback is registered. The callback runs with no lock held.
    void Report(int type, const std::string& text) const;
    // "<step> - <event>" as a trace line, e.g. ("CInterfaceInfo::Initialize", "Entering").
    void Trace(std::string_view step, std::string_view event) const;

private:
    mutable std::mutex m_lock;
    LogicStatusCBFn m_callback; // guarded by m_lock
};
