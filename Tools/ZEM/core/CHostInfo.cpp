#include "CHostInfo.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include <sys/utsname.h>
#include <unistd.h>

#include "CUtilities.h"
#include "platform/AccountNames.h"
#include "platform/FileIO.h"

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr size_t kOSReleaseMax = 64 * 1024;
const std::string kDashes(37, '-');

// One field of uname's answer, empty when it fails.
template <size_t N>
std::string UnameField(char (utsname::*field)[N])
{
    utsname names{};
    if (uname(&names) != 0) {
        return {};
    }
    const char* text = names.*field;
    return std::string(text, strnlen(text, N));
}

// A value as the shell would read it: quotes removed, backslash escapes
// inside double quotes undone.
std::string Unquote(std::string_view value)
{
    std::string out;
    char quote = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (quote == 0 && (c == '"' || c == '\'')) {
            quote = c;
        } else if (c == quote) {
            quote = 0;
        } else if (quote == '"' && c == '\\' && i + 1 < value.size() &&
                   std::string_view("\"\\$`").find(value[i + 1]) != std::string_view::npos) {
            out += value[++i];
        } else if (quote == 0 && (c == ' ' || c == '\t' || c == '#')) {
            break;  // an unquoted value ends at a blank or a comment
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

sHostFactSources sHostFactSources::System()
{
    sHostFactSources s;
    s.computerName = [] {
        char name[HOST_NAME_MAX + 1] = {};
        if (gethostname(name, sizeof name - 1) != 0) {
            return std::string();
        }
        return std::string(name);
    };
    // A user without a name: its number.
    s.userName = [] { return UserName(geteuid()); };
    s.machine = [] { return UnameField(&utsname::machine); };
    s.kernelRelease = [] { return UnameField(&utsname::release); };
    s.processors = [] { return sysconf(_SC_NPROCESSORS_ONLN); };
    return s;
}

sHostFacts CHostInfo::ReadHostFacts(const sHostFactSources& sources)
{
    sHostFacts facts;
    facts.computerName = sources.computerName ? sources.computerName() : std::string();
    facts.userName = sources.userName ? sources.userName() : std::string();
    facts.machine = sources.machine ? sources.machine() : std::string();
    facts.processors = sources.processors ? sources.processors() : 0;
    std::string prettyName = PrettyNameOf({});
    for (const std::string& path : sources.osReleaseFiles) {
        const sFileBytes file = ReadWholeFile(path, kOSReleaseMax);
        if (file.status == eFileRead::Ok) {
            prettyName = PrettyNameOf(std::string_view(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()));
            break;
        }
    }
    facts.operatingSystem =
        OperatingSystemText(prettyName, sources.kernelRelease ? sources.kernelRelease() : std::string());
    return facts;
}

std::string CHostInfo::PrettyNameOf(std::string_view osRelease)
{
    constexpr std::string_view kKey = "PRETTY_NAME=";
    std::string name = "Linux";
    while (!osRelease.empty()) {
        const size_t end = osRelease.find('\n');
        std::string_view line = osRelease.substr(0, end);
        osRelease = end == std::string_view::npos ? std::string_view() : osRelease.substr(end + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        if (line.starts_with(kKey)) {
            std::string value = Unquote(line.substr(kKey.size()));
            if (!value.empty() && value.back() == '\r') {
                value.pop_back();
            }
            name = value;
        }
    }
    return name;
}

std::string CHostInfo::OperatingSystemText(const std::string& prettyName, const std::string& kernelRelease)
{
    return kernelRelease.empty() ? prettyName : prettyName + ", kernel " + kernelRelease;
}

std::string CHostInfo::BuildHostInfo(eHostInfoForm form, const std::string& appName, const sHostFacts& facts,
                                     const std::vector<sNICInfo>& nics,
                                     const std::function<std::string(const std::string&)>& summary)
{
    const bool page = form == eHostInfoForm::Page;
    std::string out;
    const auto line = [&out](const std::string& text) {
        out += text;
        out += kCrLf;
    };
    line(page ? "Application: " + appName + " " + CUtilities::GetVersionText() : std::string("Application: "));
    line(CUtilities::GetReleaseText());
    line("Computer Name: " + facts.computerName);
    line("User Name: " + facts.userName);
    line("Microprocessor: " + facts.machine);
    line("No. of Processors: " + std::to_string(facts.processors));
    line("Operating System: " + facts.operatingSystem);
    line(kDashes);
    int number = 0;
    for (const sNICInfo& nic : nics) {
        const std::string mac = CUtilities::FormatMac(nic.nicMac);
        line("NIC #" + std::to_string(++number));
        line("NIC MAC Address: " + mac);
        if (page) {
            line("NIC Descrpition: " + nic.DescriptionText());
            if (summary) {
                out += summary(mac);
            }
        }
        line(kDashes);
    }
    return out;
}
