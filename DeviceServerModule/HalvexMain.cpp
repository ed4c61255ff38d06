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
#include "DeviceServerModule/ProgramFile.h"
#include "DeviceServerModule/RightsTexts.h"
#include "platform/AccountNames.h"
#include "platform/CDeviceServerLog.h"
#include "platform/CRuntimeDir.h"
#include "platform/PrivateGroup.h"
#include "platform/StdDescriptors.h"

namespace {

// The names a refusal gives: the user who runs the program, with his
// private group, and the owner and group of the file it runs. Looked up
// only for a refusal: a directory look-up can be slow.
sRightsNames NamesFor(const sProgramFile& program, uid_t user, uid_t owner, gid_t group)
{
    return {program, RightsUserOf(user, ReadAccounts()), UserName(owner), GroupName(group)};
}

} // namespace

int main()
{
    // First of all: a client that started us reads our standard error on a
    // pipe, and may be gone before we write to it; a write there then fails
    // (the log keeps the line) and never ends the program.
    std::signal(SIGPIPE, SIG_IGN);
    KeepStandardDescriptorsOpen();
    // Where the program file stands, before anything changes: read through
    // /proc, it makes nothing.
    const sProgramFile program = ReadProgramFile();
    // Before anything is made or opened: a setuid start would make the
    // runtime folder and the log as another user, in a folder the caller names.
    if (StartedSetuidOrSetgid()) {
        const sSetIdFacts ids{::getuid(), ::geteuid(), ::getgid(), ::getegid()};
        std::fprintf(stderr, "%s\n", SetIdRefusal(ids, NamesFor(program, ids.user, program.owner, program.group)).c_str());
        return CHalvexApp::kExitRefused;
    }
    // Read before the ambient set is cleared below; judged once the log is open.
    const sRawFrameRightsFacts rights = ReadRawFrameRightsFacts(program);

    // Started by a client, standard error goes to that client only while it
    // runs: what the program reports is kept in its log in the runtime
    // folder as well, the line on an XDG_RUNTIME_DIR it could not use among it.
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
    if (const eRawFrameRightsVerdict verdict = JudgeRawFrameRights(rights); verdict != eRawFrameRightsVerdict::Served) {
        const sRightsNames names = NamesFor(program, rights.user, rights.fileOwner, rights.fileGroup);
        std::fprintf(stderr, "%s\n", RightsRefusal(verdict, names).c_str());
        return CHalvexApp::kExitRefused;
    }
    // Served by a file with the rights that a user owns: he can change what
    // it holds and keep them. Said once, on standard error and in the log.
    if (rights.fileKnown && rights.fileCarriesRights && rights.fileOwner != 0) {
        std::fprintf(stderr, "%s\n", OwnedFileWarning(program, RightsUserOf(rights.fileOwner, ReadAccounts())).c_str());
    }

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
    options.program = program;
    options.rightsUser = [user = rights.user] { return RightsUserOf(user, ReadAccounts()); };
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
