#pragma once
// ZEM put together as the program does, inside a test network's device
// namespace for its whole life: the device logic over the real Halvex, the
// history of the data folder and the shell. The end-to-end test and the
// start benchmark run it.

// The device logic first: a member of it is named like a Qt keyword macro.
#include "devicelogic/logic/LogicTestStack.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Tools/ZEM/CMainFrame.h"
#include "Tools/ZEM/CZEMShell.h"
#include "Tools/ZEM/core/CDeviceHistory.h"
#include "Tools/ZEM/core/CDeviceLogicForwarder.h"
#include "Tools/ZEM/core/CUtilities.h"
#include "Tools/ZEM/core/CWinLog.h"
#include "Tools/ZEM/core/CZEMApp.h"
#include "fixtures/netns/CTestNetwork.h"

namespace zemtest {

class ZemInNamespace
{
public:
    // `build` builds the device logic's stack with the caller's waits;
    // `historyClock`, when given, is the local time the history stamps its
    // last-seen times with.
    ZemInNamespace(const std::string& ns, sShellOptions options,
                   const std::function<void(logictest::LogicTestStack&)>& build,
                   CDeviceHistory::Clock historyClock = {})
        : m_ns(ns)
    {
        if (!m_ns.Entered()) {
            return;
        }
        build(m_stack);
        m_logic.emplace(m_stack.facade.get());
        // As the program starts: the log, then the history's first read.
        CDeviceHistory& history = m_app.StartCore(m_log, [this, &historyClock]() -> CDeviceHistory& {
            m_history = std::make_unique<CDeviceHistory>(CUtilities::GetHistoryFilePath(), m_log,
                                                         std::move(historyClock));
            return *m_history;
        });
        m_shell.emplace(*m_logic, history, m_log, m_app, std::move(options));
    }
    ~ZemInNamespace() { Close(); }
    ZemInNamespace(const ZemInNamespace&) = delete;
    ZemInNamespace& operator=(const ZemInNamespace&) = delete;

    [[nodiscard]] bool Entered() const { return m_ns.Entered(); }
    // The program's start with the OEM preferences of the data folder.
    void Start() { m_shell->InitInstance(CZEMDoc::LoadOEMPrefs()); }
    // The window closed and the program's stop steps, then the device logic
    // shut down (its pipes close, so Halvex may end); once.
    void Close()
    {
        if (m_shell) {
            if (m_shell->MainFrame() != nullptr) {
                m_shell->MainFrame()->close();
            }
            m_shell->ExitInstance();
            m_shell.reset();
        }
        m_stack.Shutdown();
    }

    [[nodiscard]] CZEMShell& Shell() { return *m_shell; }
    [[nodiscard]] CZEMApp& App() { return m_app; }

private:
    netns::CScopedNamespace m_ns;
    logictest::LogicTestStack m_stack;
    std::optional<CDeviceLogicForwarder> m_logic;
    CWinLog m_log;
    CZEMApp m_app;
    std::unique_ptr<CDeviceHistory> m_history;
    std::optional<CZEMShell> m_shell;
};

} // namespace zemtest
