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
//
// Each word ends in a zero byte, as a path may hold any other; then it waits
// until it is killed.

#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "fixtures/FileBytes.h"
#include "fixtures/TempFolder.h"
#include "fixtures/netns/FileCapabilities.h"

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
    std::fprintf(stderr, "usage: TempFolderProbe capable|dropped\n");
    return 2;
}
