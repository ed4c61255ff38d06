#pragma once
// The main program's pages over the core with a fake device logic: posted
// requests, boxes, file choices, links and timer changes recorded; the
// document filled the way the worker fills it.

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "Tools/ZEM/CMainFrame.h"
#include "Tools/ZEM/pages/CPageView.h"
#include "Tools/ZEM/IFileChooser.h"
#include "Tools/ZEM/IFrameTimers.h"
#include "Tools/ZEM/IReportHandlers.h"
#include "Tools/ZEM/IRequestPoster.h"
#include "Tools/ZEM/core/CoreFixture.h"
#include "fixtures/DesktopTestSupport.h"

namespace zemtest {

// The request kinds in the order of the UIRequest variant.
inline const char* RequestName(const UIRequest& request)
{
    static const char* const kNames[] = {"SetLocalNetworkName", "SetAllNetworkName", "UpgradeFirmware",
                                         "EnterPassword",       "AddDevice",         "SetMulticast",
                                         "ResetDevice",         "FactoryDefaults",   "Scan",
                                         "SetVLANTags",         "SetTOSBits",        "ReadAPConfig",
                                         "SaveAPConfig",        "PollAPDevices",     "SetNNIConfig"};
    static_assert(std::size(kNames) == std::variant_size_v<UIRequest>);
    return kNames[request.index()];
}

struct RecordingPoster : IRequestPoster
{
    void Post(UIRequest request) override { posted.push_back(std::move(request)); }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const UIRequest& r : posted) {
            names.push_back(RequestName(r));
        }
        return names;
    }
    template <class T>
    const T& Last() const
    {
        return std::get<T>(posted.back());
    }
    std::vector<UIRequest> posted;
};

struct FakeFiles : IFileChooser
{
    std::optional<QString> OpenFile(const QString& title, const QString& filter) override
    {
        asked.push_back(title + " | " + filter);
        if (answers.empty()) {
            return std::nullopt;
        }
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::deque<std::optional<QString>> answers;
    std::vector<QString> asked;
};

struct FakeTimers : IFrameTimers
{
    void RestartTimer(int id, int intervalMs) override
    {
        events.push_back("restart " + std::to_string(id) + " " + std::to_string(intervalMs));
    }
    void StopTimer(int id) override { events.push_back("stop " + std::to_string(id)); }
    std::vector<std::string> events;
};

// The frame's report handlers, recording each report.
struct RecordingReports : IReportHandlers
{
    int OnSaveReport(const QString& report) override
    {
        saved.push_back(report);
        return 0;
    }
    int OnPrintReport(const QString& report) override
    {
        printed.push_back(report);
        return 0;
    }
    std::vector<QString> saved;
    std::vector<QString> printed;
};

class PageFixture : public CoreFixture
{
protected:
    PageFixture() { MakeDoc(); }

    sPageContext Context()
    {
        sPageContext context{*doc, *history, log, poster, prompt, files, opener, programFolder};
        context.timers = &timers;
        context.reports = &reports;
        return context;
    }
    // A page as the splitter places it: shown, then built.
    template <class Page>
    std::unique_ptr<Page> Open()
    {
        auto page = std::make_unique<Page>(Context());
        page->resize(525, 530);
        page->show();
        // Focus changes reach only an active window.
        page->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(page.get()));
        page->OnInitialUpdate();
        return page;
    }
    // The main window, its page at the size the fixed window gives it.
    std::unique_ptr<CMainFrame> OpenFrame()
    {
        auto frame = std::make_unique<CMainFrame>(Context(), [] {});
        frame->OnCreate();
        frame->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        return frame;
    }
    // The local list a scan reads (the first device becomes the selection).
    void ReadLocal(std::vector<sDeviceInfo> devices)
    {
        logic.localReads = {std::move(devices)};
        doc->GetLocalDeviceList();
    }
    // The selected device's network as a scan reads it: its name, then the stations.
    void ReadNetwork(std::vector<sRemoteDeviceInfo> stations)
    {
        logic.network.stations = std::move(stations);
        doc->GetNetworkworkName();
        doc->GetRemoteDeviceList();
    }

    RecordingPoster poster;
    RecordingPrompt prompt;
    FakeFiles files;
    RecordingOpener opener;
    FakeTimers timers;
    RecordingReports reports;
    std::string programFolder = "/nonexistent";
};

// Runs `act` on the modal dialog the next call opens, once it shows.
template <class Act>
void OnNextDialog(Act act)
{
    QTimer::singleShot(0, [act] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        act(*modal);
    });
}

} // namespace zemtest
