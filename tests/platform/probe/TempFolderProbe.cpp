// A test program's stand-in for the temporary folder guard's test, which
// kills it as ctest kills a test past its time limit:
//
//   TempFolderProbe capable   makes a folder (TempFolder) in the folder that
//                             keeps file capabilities, a file in it given
//                             cap_net_raw where it runs as root, and a child
//                             forked holding what it holds; says the folder,
//                             the file and "capable" (or "plain: why")
//   TempFolderProbe dropped   makes a folder and removes it (TempFolder's
//                             own removal), makes a plain folder at its name
//                             as another run might, then makes a second
//                             TempFolder; says the first ("removed" where
//                             its name was free at once) and the second
//   TempFolderProbe detached  makes a folder, starts sleep in a session of
//                             its own, which outlives it; says the folder
//                             and sleep's process id, then ends at once
//                             without removing the folder
//   TempFolderProbe detached-unopened
//                             the same, started with no standard input
//                             nor error, so the guard's ends come as 0 and 2
//
// Each word ends in a zero byte, as a path may hold any other; then it waits
// until it is killed (but for detached).

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fixtures/FileBytes.h"
#include "fixtures/TempFolder.h"
#include "fixtures/netns/FileCapabilities.h"

extern char** environ;

namespace {

// What a mkdtemp name may hold: spaces, quotes, words a shell would act on,
// backslashes, a tab, a newline, a byte no text encoding takes.
const char* const kPrefix = "halvex it's \"guarded\" $(x) `y` \\ \\n ]*? \t\n\xff";

void Say(const std::string& word)
{
    std::fwrite(word.c_str(), 1, word.size() + 1, stdout);
}

[[noreturn]] void WaitToBeKilled()
{
    std::fflush(stdout);
    for (;;) {
        ::pause();
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc == 2 ? argv[1] : "";
    if (mode == "capable") {
        TempFolder folder(kPrefix, netns::FolderKeepingFileCapabilities());
        if (!folder.Ok()) {
            return 1;
        }
        const std::string file = folder.Path() + "/Halvex";
        WriteBytes(file, {0x7f, 'E', 'L', 'F', 2, 1, 1});
        std::string said = "plain: not run as root";
        if (::geteuid() == 0) {
            std::string whyNot;
            said = netns::SetRawFrameRights(file, true, whyNot) ? "capable" : "plain: " + whyNot;
        }
        // A child as a test forks one: it holds the guard's end too.
        if (::fork() == 0) {
            WaitToBeKilled();
        }
        Say(folder.Path());
        Say(file);
        Say(said);
        WaitToBeKilled();
    }
    if (mode == "dropped") {
        std::string first;
        {
            TempFolder removed(kPrefix);
            if (!removed.Ok()) {
                return 1;
            }
            first = removed.Path();
        }
        const bool free = ::mkdir(first.c_str(), 0700) == 0;
        TempFolder second(kPrefix);
        if (!second.Ok()) {
            return 1;
        }
        Say(first);
        Say(free ? "removed" : "kept");
        Say(second.Path());
        WaitToBeKilled();
    }
    if (mode == "detached" || mode == "detached-unopened") {
        if (mode == "detached-unopened") {
            ::close(0);
            ::close(2);
        }
        TempFolder folder(kPrefix);
        if (!folder.Ok()) {
            return 1;
        }
        // As a test starts a program that lives on: only what it is given
        // on purpose, no descriptor closed for it, so whatever lacks
        // close-on-exec goes with it.
        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attributes);
        ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        // Longer than the test waits for the folder to go; killed by the test.
        char* const args[] = {const_cast<char*>("/bin/sleep"), const_cast<char*>("300"), nullptr};
        pid_t child = -1;
        const bool started = ::posix_spawn(&child, args[0], &actions, &attributes, args, environ) == 0;
        ::posix_spawnattr_destroy(&attributes);
        ::posix_spawn_file_actions_destroy(&actions);
        if (!started) {
            return 1;
        }
        Say(folder.Path());
        Say(std::to_string(child));
        std::fflush(stdout);
        std::_Exit(0);   // as a crash ends it: the folder is left to the guard
    }
    std::fprintf(stderr, "usage: TempFolderProbe capable|dropped|detached|detached-unopened\n");
    return 2;
}
