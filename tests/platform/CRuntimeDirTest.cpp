// The runtime folder's place: XDG_RUNTIME_DIR only when it is the user's own
// folder closed to others, else /tmp/halvex-<uid>, with one line saying why.
#include "platform/CRuntimeDir.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "fixtures/TempFolder.h"
#include "fixtures/TestEnv.h"

namespace {

constexpr uid_t kOtherUser = 65534;   // another local user

// XDG_RUNTIME_DIR as a case sets it, given back as it was.
class CXdgRuntimeDir
{
public:
    explicit CXdgRuntimeDir(const std::optional<std::string>& value)
    {
        if (const char* was = std::getenv("XDG_RUNTIME_DIR")) {
            m_was = was;
        }
        Set(value);
    }
    ~CXdgRuntimeDir() { Set(m_was); }
    CXdgRuntimeDir(const CXdgRuntimeDir&) = delete;
    CXdgRuntimeDir& operator=(const CXdgRuntimeDir&) = delete;

private:
    static void Set(const std::optional<std::string>& value)
    {
        if (value) {
            ::setenv("XDG_RUNTIME_DIR", value->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }
    std::optional<std::string> m_was;
};

std::string Fallback()
{
    return "/tmp/halvex-" + std::to_string(::geteuid());
}

std::string NotUsed(const std::string& dir, const std::string& why)
{
    return std::string(program_invocation_short_name) + ": XDG_RUNTIME_DIR (" + dir + ") is not used: " + why +
           "; the runtime folder is " + Fallback() + "\n";
}

} // namespace

// Every client and the server choose alike, so they meet in one folder; a
// folder another user owns or may enter is never taken, and the user is
// told once why the fallback is used, however often the folder is chosen.
TEST(CRuntimeDir, XdgRuntimeDirIsUsedOnlyWhenTheUsersOwnAndClosed)
{
    TempFolder folder("halvex-xdg");   // 0700, the user's own
    ASSERT_TRUE(folder.Ok());
    const std::string xdg = folder.Path();
    const struct {
        const char* what;
        std::function<std::optional<std::string>()> make;   // the value to set; nothing: unset
        bool needsRoot;
        bool used;
        std::string why;   // empty: nothing said
    } kCases[] = {
        {"the user's own, closed (0700)", [&] { return xdg; }, false, true, ""},
        {"another user's, closed (0700)",
         [&] {
             EXPECT_EQ(::chown(xdg.c_str(), kOtherUser, kOtherUser), 0);
             return xdg;
         },
         true, false, "it belongs to another user (uid 65534)"},
        {"the user's own, open to others (0755)",
         [&] {
             EXPECT_EQ(::chmod(xdg.c_str(), 0755), 0);
             return xdg;
         },
         false, false, "it is open to other users (mode 0755)"},
        {"the user's own, open to its group (0710)",
         [&] {
             EXPECT_EQ(::chmod(xdg.c_str(), 0710), 0);
             return xdg;
         },
         false, false, "it is open to other users (mode 0710)"},
        {"a file",
         [&] {
             std::ofstream(xdg + "/file") << "x";
             return xdg + "/file";
         },
         false, false, "it is not a folder"},
        {"a symbolic link to the user's own closed folder",
         [&] {
             std::filesystem::create_directory(xdg + "/real");
             std::filesystem::permissions(xdg + "/real", std::filesystem::perms::owner_all);
             std::filesystem::create_symlink(xdg + "/real", xdg + "/link");
             return xdg + "/link";
         },
         false, false, "it is a symbolic link"},
        {"missing", [&] { return xdg + "/missing"; }, false, false, "it does not exist"},
        {"a relative path", [&] { return xdg.substr(1); }, false, false, "it is not an absolute path"},
        {"empty", [] { return std::string(); }, false, false, ""},
        {"unset", [] { return std::nullopt; }, false, false, ""},
    };
    bool unstaged = false;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::chown(xdg.c_str(), ::geteuid(), ::getegid()), 0);
        ASSERT_EQ(::chmod(xdg.c_str(), 0700), 0);
        if (c.needsRoot && ::geteuid() != 0) {
            unstaged = true;
            continue;
        }
        const std::optional<std::string> value = c.make();
        const CXdgRuntimeDir set(value);
        testing::internal::CaptureStderr();
        const std::string chosen = CRuntimeDir::DefaultPath();
        EXPECT_EQ(CRuntimeDir::DefaultPath(), chosen);   // chosen alike, said once
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(chosen, c.used ? xdg + "/halvex" : Fallback());
        EXPECT_EQ(said, c.why.empty() ? "" : NotUsed(*value, c.why));
    }
    if (unstaged) {
        HALVEX_SKIP_OR_FAIL("another user's folder needs root to stage");
    }
}

// The device server holds the line until its log takes standard error, so
// the log has it too; it is still said once.
TEST(CRuntimeDir, AHeldLineIsSaidOnceTheProgramAsks)
{
    TempFolder folder("halvex-xdg");
    ASSERT_TRUE(folder.Ok());
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    const CXdgRuntimeDir set(folder.Path());
    testing::internal::CaptureStderr();
    CRuntimeDir::HoldNote();
    EXPECT_EQ(CRuntimeDir::DefaultPath(), Fallback());
    const std::string beforeAsked = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    CRuntimeDir::SayHeldNote();
    EXPECT_EQ(CRuntimeDir::DefaultPath(), Fallback());
    CRuntimeDir::SayHeldNote();
    EXPECT_EQ(beforeAsked, "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              NotUsed(folder.Path(), "it is open to other users (mode 0755)"));
}
