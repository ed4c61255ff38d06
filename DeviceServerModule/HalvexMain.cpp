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
#include "platform/CRuntimeDir.h"
#include "platform/StdDescriptors.h"

namespace {

// The program's own path, for the command that gives it its rights.
std::string ProgramPath()
{
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// The name of a user (getpwuid_r) or group (getgrgid_r), or the number where
// it has none.
template <class Entry, class Id>
std::string NameOf(Id id, int (*lookUp)(Id, Entry*, char*, size_t, Entry**), char* Entry::*name)
{
    Entry entry{};
    Entry* found = nullptr;
    char buffer[4096];
    if (lookUp(id, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
        return found->*name;
    }
    return std::to_string(id);
}

std::string UserName(uid_t uid)
{
    return NameOf(uid, &::getpwuid_r, &passwd::pw_name);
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
    // reports is kept in its log in the runtime folder as well, the line on
    // an XDG_RUNTIME_DIR it could not use among it.
    CRuntimeDir::HoldNote();
    CDeviceServerLog log;
    const std::string logPath = CDeviceServerLog::Path();
    if (!logPath.empty()) {
        (void)log.Open(logPath);
    }
    CStderrLog routed(log);
    CRuntimeDir::SayHeldNote();

    std::string error;
    if (!RestrictPrivileges(error)) {
        std::fprintf(stderr, "Halvex: %s\n", error.c_str());
        return CHalvexApp::kExitRefused;
    }
    const std::string programPath = ProgramPath();
    if (const eRawFrameRightsVerdict verdict = JudgeRawFrameRights(rights); verdict != eRawFrameRightsVerdict::Served) {
        const CHalvexApp::sRightsNames names{programPath, UserName(rights.user), UserName(rights.fileOwner),
                                             NameOf(rights.fileGroup, &::getgrgid_r, &group::gr_name)};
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
    options.userName = [user = rights.user] { return UserName(user); };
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
