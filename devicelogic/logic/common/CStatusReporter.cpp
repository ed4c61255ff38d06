#include "devicelogic/logic/common/CStatusReporter.h"

#include <utility>

void CStatusReporter::SetCallback(LogicStatusCBFn callback)
{
    std::lock_guard lock(m_lock);
    m_callback = std::move(callback);
}

void CStatusReporter::Report(int type, const std::string& text) const
{
    LogicStatusCBFn callback;
    {
        std::lock_guard lock(m_lock);
        callback = m_callback;
    }
    if (callback) {
        callback(type, text);
    }
}

void CStatusReporter::Trace(std::string_view step, std::string_view event) const
{
    std::string line(step);
    line += " - ";
    line += event;
    Report(kStatusTrace, line);
}
