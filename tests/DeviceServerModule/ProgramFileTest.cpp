// Where the program's own file stands: named by its path now, and whether a
// user other than root could put another program at that path.

#include "DeviceServerModule/ProgramFile.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fixtures/TempFolder.h"
#include "fixtures/TestEnv.h"

namespace {

TEST(HalvexProgramFile, ARunningProgramNamesItsOwnFile)
{
    const sProgramFile file = ReadProgramFile();
    EXPECT_EQ(file.standing, sProgramFile::eStanding::Own);
    EXPECT_EQ(file.path, std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_TRUE(file.known);
}

// Whoever may write a folder on the program's path chooses what that path
// names when root runs a command on it.
TEST(HalvexProgramFile, AFolderOthersCanWriteIsNamed)
{
    if (::geteuid() != 0) {
        HALVEX_SKIP_OR_FAIL("needs root, to give folders to root and to other users");
    }
    TempFolder top("halvex-program-file");
    ASSERT_TRUE(top.Ok());
    ASSERT_EQ(::chmod(top.Path().c_str(), 0755), 0);
    if (!FolderOthersCanWrite(top.Path() + "/Halvex").empty()) {
        GTEST_SKIP() << "the temporary folder lies in a folder that users other than root may write";
    }
    const std::string outer = top.Path() + "/outer";
    const std::string inner = outer + "/inner";
    const std::string file = inner + "/Halvex";
    const struct {
        const char* what;
        uid_t outerOwner;
        gid_t outerGroup;
        mode_t outerMode;
        uid_t innerOwner;
        gid_t innerGroup;
        mode_t innerMode;
        uid_t fileOwner;
        std::string named;   // empty: only root may write
    } kCases[] = {
        {"root's folders, closed", 0, 0, 0755, 0, 0, 0755, 0, ""},
        {"root's group may write", 0, 0, 0775, 0, 0, 0775, 0, ""},
        {"its own folder is a user's", 0, 0, 0755, 65534, 65534, 0755, 0, inner},
        {"its own folder is a user's, closed to others", 0, 0, 0755, 65534, 0, 0700, 0, inner},
        {"a group may write its own folder", 0, 0, 0755, 0, 65534, 0775, 0, inner},
        {"all may write its own folder", 0, 0, 0755, 0, 0, 0777, 0, inner},
        {"all may write its own folder, sticky, root's file", 0, 0, 0755, 0, 0, 01777, 0, ""},
        {"all may write its own folder, sticky, a user's file", 0, 0, 0755, 0, 0, 01777, 65534, inner},
        {"a folder above is a user's", 65534, 65534, 0755, 0, 0, 0755, 0, outer},
        {"all may write a folder above", 0, 0, 0777, 0, 0, 0755, 0, outer},
        {"all may write a sticky folder above", 0, 0, 01777, 0, 0, 0755, 0, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(outer);
        ASSERT_TRUE(std::filesystem::create_directories(inner));
        ASSERT_EQ(::chown(outer.c_str(), c.outerOwner, c.outerGroup), 0);
        ASSERT_EQ(::chmod(outer.c_str(), c.outerMode), 0);
        ASSERT_EQ(::chown(inner.c_str(), c.innerOwner, c.innerGroup), 0);
        ASSERT_EQ(::chmod(inner.c_str(), c.innerMode), 0);
        ASSERT_TRUE(std::ofstream(file).good());
        ASSERT_EQ(::chown(file.c_str(), c.fileOwner, 0), 0);
        EXPECT_EQ(FolderOthersCanWrite(file), c.named);
    }
    std::filesystem::remove_all(outer);
}

} // namespace
