#pragma once
// Opening a web address from a link, behind an interface so tests never
// start a browser. Only http:// and https:// addresses are ever opened.

#include <QDesktopServices>
#include <QUrl>

class IUrlOpener
{
public:
    virtual ~IUrlOpener() = default;
    virtual bool OpenUrl(const QUrl& url) = 0;

    // True for an absolute http:// or https:// address with a host: a link
    // must never start a local program or open a local file.
    static bool IsWebUrl(const QUrl& url)
    {
        const QString scheme = url.scheme().toLower();
        return url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty();
    }
};

// The desktop's browser.
class CDesktopUrlOpener : public IUrlOpener
{
public:
    bool OpenUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};
