#pragma once
// The "System Imformation" text of the diagnostics page: the program, the
// computer (name, user, processors, operating system) and each network
// interface with the powerline devices found on it.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SharedRecords.h"

struct sHostFacts
{
    std::string computerName;
    std::string userName;
    std::string machine;          // uname's machine, e.g. "x86_64"
    long processors = 0;          // online
    std::string operatingSystem;  // os-release's PRETTY_NAME and the kernel release
};

// Where each fact comes from; the defaults ask the system, tests replace any.
struct sHostFactSources
{
    std::function<std::string()> computerName;   // gethostname
    std::function<std::string()> userName;       // the effective user's login name
    std::function<std::string()> machine;        // uname's machine
    std::function<std::string()> kernelRelease;  // uname's release
    std::function<long()> processors;            // sysconf(_SC_NPROCESSORS_ONLN)
    // The first of these files that can be read names the system.
    std::vector<std::string> osReleaseFiles{"/etc/os-release", "/usr/lib/os-release"};

    static sHostFactSources System();
};

// Which of the two forms: the page's, or the unused dialog's (no program
// name, no description and no device summary per interface).
enum class eHostInfoForm
{
    Page,
    Dialog,
};

class CHostInfo
{
public:
    CHostInfo() = delete;

    static sHostFacts ReadHostFacts(const sHostFactSources& sources);
    // PRETTY_NAME of an os-release file (quotes and escapes removed, the last
    // assignment counting); "Linux", as os-release defines, when it has none.
    static std::string PrettyNameOf(std::string_view osRelease);
    // "<name>, kernel <release>", or the name alone without a release.
    static std::string OperatingSystemText(const std::string& prettyName, const std::string& kernelRelease);

    // The text, every line ending in CR LF. `summary` gives the lines of
    // the local devices on an interface, by the interface's MAC text.
    static std::string BuildHostInfo(eHostInfoForm form, const std::string& appName, const sHostFacts& facts,
                                     const std::vector<sNICInfo>& nics,
                                     const std::function<std::string(const std::string&)>& summary);
};
