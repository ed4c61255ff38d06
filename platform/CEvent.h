#pragma once
// Auto-reset event on a mutex and condition variable; starts non-signalled.
// A CEvent owns its event and closes it when destroyed.

#include <memory>

#include "CBaseEvent.h"

class CEvent : public CBaseEvent
{
public:
    // Both create the event at once through Create.
    CEvent();
    explicit CEvent(const char* name);
    ~CEvent() override;
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    int Reset() override;
    int Set() override;
    int Wait(uint32_t milliseconds) override;
    int Create(const char* name) override;

    // True while the object holds an event.
    bool IsValid() const { return m_event != nullptr; }

private:
    struct State;
    std::unique_ptr<State> m_event;  // null when there is no event
};
