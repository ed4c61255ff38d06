// Halvex, the device server: owns raw Ethernet on every interface and serves
// local clients over pipes. Headless; takes no arguments.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/signalfd.h>
#include <unistd.h>

#include "DeviceServerModule/CHalvexApp.h"
#include "DeviceServerModule/CPcapWrapper.h"
#include "DeviceServerModule/CStderrLog.h"
#include "DeviceServerModule/Privileges.h"
#include "platform/CDeviceServerLog.h"
#include "platform/StdDescriptors.h"

namespace {

// The program's own path, for the command that gives it its rights.
std::string ProgramPath()
{
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

} // namespace

int main()
{
    KeepStandardDescriptorsOpen();
    // Started by a client, standard error is /dev/null: what the program
    // reports is kept in its log in the runtime folder as well.
    CDeviceServerLog log;
    const std::string logPath = CDeviceServerLog::Path();
    if (!logPath.empty()) {
        (void)log.Open(logPath);
    }
    CStderrLog routed(log);

    std::string error;
    if (!RestrictPrivileges(error)) {
        std::fprintf(stderr, "Halvex: %s\n", error.c_str());
        return CHalvexApp::kExitRefused;
    }
    const std::string programPath = ProgramPath();
    if (RawFrameRightsOpenToEveryUser()) {
        std::fprintf(stderr, "%s\n", CHalvexApp::OpenRightsRefusal(programPath).c_str());
        return CHalvexApp::kExitRefused;
    }

    std::signal(SIGPIPE, SIG_IGN);
    // Blocked before any thread starts, so every thread inherits the mask and
    // the signals arrive only through the signalfd.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGTERM);
    sigaddset(&endSignals, SIGINT);
    sigaddset(&endSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);
    const int signals = ::signalfd(-1, &endSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signals < 0) {
        // Left blocked with nothing reading them, these signals could not
        // stop the program: without the orderly ending they end it at once.
        std::fprintf(stderr, "Halvex: no signal descriptor (%s); ending signals stop it at once\n",
                     std::strerror(errno));
        pthread_sigmask(SIG_UNBLOCK, &endSignals, nullptr);
    }

    CPcapWrapper pcap;
    CHalvexApp::Options options;
    options.instanceOwned = [&log] { log.StartAnewWhenLarge(); };
    options.rawFrameRightsHeld = [] { return HoldsRawFrameRights(); };
    options.programPath = programPath;
    options.adaptersOpened = [] {
        std::string why;
        if (!DropRawFrameRights(why)) {
            std::fprintf(stderr, "Halvex: %s\n", why.c_str());
        }
    };
    CHalvexApp app(pcap, options);
    const int code = app.Run(signals);
    if (signals >= 0) {
        ::close(signals);
    }
    return code;
}
