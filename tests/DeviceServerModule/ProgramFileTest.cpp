// Where the program's own file stands: named by its path now, and who
// besides root could put another program at that path.

#include "DeviceServerModule/ProgramFile.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fixtures/TempFolder.h"
#include "fixtures/TestEnv.h"
#include "fixtures/netns/CTestNetwork.h"

namespace {

TEST(HalvexProgramFile, ARunningProgramNamesItsOwnFile)
{
    const sProgramFile file = ReadProgramFile();
    EXPECT_EQ(file.standing, sProgramFile::eStanding::Own);
    EXPECT_EQ(file.path, std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_TRUE(file.known);
}

// Whoever may write the file or a folder on the program's path chooses
// what that path names when root runs a command on it: named with how.
TEST(HalvexProgramFile, AnyoneButRootWhoCanChangeThePathIsNamed)
{
    if (::geteuid() != 0) {
        HALVEX_SKIP_OR_FAIL("needs root, to give folders to root and to other users");
    }
    TempFolder top("halvex-program-file");
    ASSERT_TRUE(top.Ok());
    ASSERT_EQ(::chmod(top.Path().c_str(), 0755), 0);
    const std::string probe = top.Path() + "/probe";   // a root file in it, 0644
    ASSERT_TRUE(std::ofstream(probe).good());
    if (WhoElseCanChange(probe).who != sPathChanger::eWho::Nobody) {
        GTEST_SKIP() << "the temporary folder lies in a folder that users other than root may write";
    }
    using eWho = sPathChanger::eWho;
    constexpr uid_t kUser = 65534;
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
        gid_t fileGroup;
        mode_t fileMode;
        bool aclOnInner;   // an ACL entry lets the user write the file's folder
        sPathChanger changer;
    } kCases[] = {
        {"root's folders, closed", 0, 0, 0755, 0, 0, 0755, 0, 0, 0755, false, {}},
        {"root's group may write", 0, 0, 0775, 0, 0, 0775, 0, 0, 0775, false, {}},
        {"the file is a user's", 0, 0, 0755, 0, 0, 0755, kUser, 0, 0700, false, {eWho::Owner, file, kUser}},
        {"a group may write the file", 0, 0, 0755, 0, 0, 0755, 0, kUser, 0775, false, {eWho::Group, file, kUser}},
        {"all may write the file", 0, 0, 0755, 0, 0, 0755, 0, 0, 0757, false, {eWho::EveryUser, file, 0}},
        {"its own folder is a user's", 0, 0, 0755, kUser, kUser, 0755, 0, 0, 0755, false,
         {eWho::Owner, inner, kUser}},
        {"its own folder is a user's, closed to others", 0, 0, 0755, kUser, 0, 0700, 0, 0, 0755, false,
         {eWho::Owner, inner, kUser}},
        {"a group may write its own folder", 0, 0, 0755, 0, kUser, 0775, 0, 0, 0755, false,
         {eWho::Group, inner, kUser}},
        {"an ACL lets a user write its own folder", 0, 0, 0755, 0, 0, 0775, 0, 0, 0755, true, {eWho::Acl, inner, 0}},
        {"all may write its own folder", 0, 0, 0755, 0, 0, 0777, 0, 0, 0755, false, {eWho::EveryUser, inner, 0}},
        {"all may write its own folder, sticky", 0, 0, 0755, 0, 0, 01777, 0, 0, 0755, false,
         {eWho::EveryUser, inner, 0}},
        {"a folder above is a user's", kUser, kUser, 0755, 0, 0, 0755, 0, 0, 0755, false, {eWho::Owner, outer, kUser}},
        {"all may write a folder above", 0, 0, 0777, 0, 0, 0755, 0, 0, 0755, false, {eWho::EveryUser, outer, 0}},
        {"all may write a sticky folder above", 0, 0, 01777, 0, 0, 0755, 0, 0, 0755, false, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(outer);
        ASSERT_TRUE(std::filesystem::create_directories(inner));
        ASSERT_EQ(::chown(outer.c_str(), c.outerOwner, c.outerGroup), 0);
        ASSERT_EQ(::chmod(outer.c_str(), c.outerMode), 0);
        ASSERT_EQ(::chown(inner.c_str(), c.innerOwner, c.innerGroup), 0);
        ASSERT_EQ(::chmod(inner.c_str(), c.innerMode), 0);
        if (c.aclOnInner) {
            ASSERT_EQ(netns::RunCommand({"/usr/bin/setfacl", "-m", "u:65534:rwx", inner}), 0)
                << "setfacl (Debian's acl) is needed";
        }
        ASSERT_TRUE(std::ofstream(file).good());
        ASSERT_EQ(::chown(file.c_str(), c.fileOwner, c.fileGroup), 0);
        ASSERT_EQ(::chmod(file.c_str(), c.fileMode), 0);
        const sPathChanger changer = WhoElseCanChange(file);
        EXPECT_EQ(changer.who, c.changer.who);
        EXPECT_EQ(changer.path, c.changer.path);
        EXPECT_EQ(changer.id, c.changer.id);
    }
    std::filesystem::remove_all(outer);
}

// Only the initial user namespace's map, every user the same inside as
// outside, lets a path and a user name what they name for root.
TEST(HalvexProgramFile, OnlyTheInitialUserNamespacesMapCountsAsIt)
{
    const struct {
        const char* map;
        bool initial;
    } kCases[] = {
        {"         0          0 4294967295\n", true},
        {"0 0 4294967295", true},
        {"         0       1000          1\n", false},
        {"0 0 4294967295\n1 1 1\n", false},
        {"0 0 4294967294\n", false},
        {"0 100000 65536\n", false},
        {"0 0", false},
        {"", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.map);
        EXPECT_EQ(IsInitialUserNamespace(c.map), c.initial);
    }
}

} // namespace
