// Halvex, the device server: owns raw Ethernet on every interface and serves
// local clients over pipes. Headless; takes no arguments.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <grp.h>
#include <pwd.h>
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

// A user's name, or the number where it has none.
std::string UserName(uid_t uid)
{
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
        return found->pw_name;
    }
    return std::to_string(uid);
}

// A group's name, or the number where it has none.
std::string GroupName(gid_t gid)
{
    struct group entry {};
    struct group* found = nullptr;
    char buffer[4096];
    if (::getgrgid_r(gid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
        return found->gr_name;
    }
    return std::to_string(gid);
}

} // namespace

int main()
{
    KeepStandardDescriptorsOpen();
    // Before anything is made or opened: a setuid start would make the
    // runtime folder and the log as another user, in a folder the caller names.
    if (StartedSetuidOrSetgid()) {
        const std::string path = ProgramPath();
        std::fprintf(stderr, "Halvex: Halvex must not run setuid or setgid; as root, run: chmod u-s,g-s %s, and "
                             "give it file capabilities instead (setcap cap_net_raw,cap_net_admin+ep %s)\n",
                     path.c_str(), path.c_str());
        return CHalvexApp::kExitRefused;
    }
    // Read before the ambient set is cleared below; judged once the log is open.
    const sRawFrameRightsFacts rights = ReadRawFrameRightsFacts();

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
    const std::string userName = UserName(rights.user);
    if (const eRawFrameRightsVerdict verdict = JudgeRawFrameRights(rights); verdict != eRawFrameRightsVerdict::Served) {
        const CHalvexApp::sRightsNames names{programPath, userName, UserName(rights.fileOwner),
                                             GroupName(rights.fileGroup)};
        std::fprintf(stderr, "%s\n", CHalvexApp::RightsRefusal(verdict, names).c_str());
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
    options.userName = userName;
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
