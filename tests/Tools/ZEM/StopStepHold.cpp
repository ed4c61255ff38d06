// Preloaded into ZEM by a test (LD_PRELOAD): once the test has armed it, the
// first removal of one of ZEM's client pipes (the last of its stop steps)
// waits until the test lets it go. ZEM_TEST_STOP_HOLD names a folder of the
// test's holding a FIFO "go"; the test makes "armed" there as it ends ZEM,
// the hold makes "held", then waits for a byte in "go". Other programs (the
// ip that starts ZEM, the Halvex ZEM starts) pass straight through.

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<bool> g_held{false};

void HoldUntilLetGo(const std::string& folder)
{
    if (::access((folder + "/armed").c_str(), F_OK) != 0 || g_held.exchange(true)) {
        return;
    }
    const int go = ::open((folder + "/go").c_str(), O_RDWR | O_CLOEXEC);
    const int held = ::open((folder + "/held").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (held >= 0) {
        ::close(held);
    }
    if (go < 0) {
        return;
    }
    char byte = 0;
    while (::read(go, &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(go);
}

} // namespace

extern "C" int unlink(const char* path)
{
    using UnlinkFn = int (*)(const char*);
    static const auto real = reinterpret_cast<UnlinkFn>(::dlsym(RTLD_NEXT, "unlink"));
    const char* folder = std::getenv("ZEM_TEST_STOP_HOLD");
    if (folder != nullptr && std::strcmp(program_invocation_short_name, "ZEM") == 0 &&
        std::strstr(path, "/ClientReadPipe") != nullptr) {
        const int savedErrno = errno;
        HoldUntilLetGo(folder);
        errno = savedErrno;
    }
    if (real == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return real(path);
}
