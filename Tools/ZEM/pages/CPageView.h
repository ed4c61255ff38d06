#pragma once
// What every page of the right pane shares: the document and the services
// it reaches through the context, the status line at its bottom, and the
// updates the frame hands on.

#include <string>

#include <QLabel>
#include <QString>
#include <QWidget>

class CDeviceHistory;
class CWinLog;
class CZEMDoc;
class IFileChooser;
class IFrameTimers;
class IPrompt;
class IReportHandlers;
class IRequestPoster;
class IUrlOpener;

// The pages of the navigation tree.
enum class ePage
{
    Map,          // CDefaultView
    Detailed,     // CDiagView
    DeviceSetup,  // CDeviceSetupView
    Advanced,     // CAdvancedView
    Options,      // CPLCOptionsView
    APMap,        // CAccessPointView
    About,        // CAboutView
    // Pages no tree item opens.
    APOptions,    // CAPOptionsView
    Preference,   // CPreferenceView
};

struct sPageContext
{
    CZEMDoc& doc;
    CDeviceHistory& history;
    CWinLog& log;
    IRequestPoster& poster;
    IPrompt& prompt;       // boxes of the pages and dialogs
    IFileChooser& files;
    IUrlOpener& urls;
    std::string programFolder;  // where the logo and the notices are installed
    IFrameTimers* timers = nullptr;  // the frame's; the frame sets it for its pages
    IReportHandlers* reports = nullptr;  // the frame's, like the timers
};

class CPageView : public QWidget
{
    Q_OBJECT

public:
    CPageView(ePage kind, const sPageContext& context, QWidget* parent = nullptr);

    [[nodiscard]] ePage Kind() const { return m_kind; }
    // Builds the content; runs once, after the page is placed.
    virtual void OnInitialUpdate();
    // The document changed (after a scan, a poll or an operation).
    virtual void OnUpdate() {}
    // The status line; pages without one ignore it.
    virtual void OnStatusText(const QString& text);
    // An access point's settings were read.
    virtual void OnAPConfigReady() {}

    [[nodiscard]] QLabel* StatusLabel() const { return m_status; }

protected:
    // For the most derived page's destructor: the children (destroyed after
    // it) may still signal or send events, which must no longer reach it.
    void DetachChildren();
    // The status label at the page's bottom (the layout places it).
    QLabel* MakeStatusLabel();

    const sPageContext m_ctx;

private:
    const ePage m_kind;
    QLabel* m_status = nullptr;
};
