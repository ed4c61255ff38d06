// The README's commands that give the device server its raw-frame rights,
// run as written (with `sudo` standing for root, who runs them here, a
// folder of the test's own for /opt/zem and the test's user, daemon, whose
// private group is named like him, for alice or $USER): the copy for another
// user ends root's, in his private group, mode 0750, with cap_net_raw alone,
// on the built bytes, though he tries all the while to write it, store into
// it or rename his own over it; the by-hand form for one's own build gives
// the build's file alike.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "fixtures/FileBytes.h"
#include "fixtures/TempFolder.h"
#include "fixtures/TestEnv.h"
#include "fixtures/netns/FileCapabilities.h"
#include "platform/RunProgram.h"
#include "scripts/ReadmeBlocks.h"
#include "scripts/RightsHandOver.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::vector<std::uint8_t> kBuilt = {0x7f, 'E', 'L', 'F', 2, 1, 1, 0};
const std::vector<std::uint8_t> kOther = {0x7f, 'E', 'L', 'F', 6, 6, 6, 6};
constexpr uid_t kUser = kRightsUser;

// A source tree as the build leaves it, in `top`, owned by `uid`.
bool MakeBuildTree(const std::string& top, uid_t uid)
{
    const std::string bin = top + "/build/release/bin";
    std::error_code error;
    fs::create_directories(bin, error);
    if (error) {
        return false;
    }
    WriteBytes(bin + "/Halvex", kBuilt);
    for (const char* name : {"ZEM", "oemBig.bmp", "third_party_notices.txt"}) {
        WriteBytes(bin + "/" + name, {1});
    }
    for (const std::string& path : {top, top + "/build", top + "/build/release", bin, bin + "/Halvex", bin + "/ZEM",
                                    bin + "/oemBig.bmp", bin + "/third_party_notices.txt"}) {
        if (::chown(path.c_str(), uid, uid == 0 ? 0 : kRightsGroup) != 0 || ::chmod(path.c_str(), 0755) != 0) {
            return false;
        }
    }
    return true;
}

// Runs `commands` as a pasted block in `tree`, as root with `sudo` a no-op.
sRunResult RunAsPasted(const std::string& commands, const std::string& tree)
{
    return RunProgram({"/bin/bash", "-c", AsRootIn(tree) + commands}, 60s, {"USER=" + netns::UserName(kUser)});
}

TEST(ReadmeRightsRecipeTest, TheCopyForAnotherUserIsRootsForHisGroupOnTheBuiltBytesThoughHeTriesToWriteIt)
{
    NEED_ROOT_SETCAP_AND_USERS();
    const std::vector<std::string> blocks = ReadmeBlocksWith("/opt/zem/common/Halvex");
    ASSERT_EQ(blocks.size(), 1u) << "the README should hold one block that installs /opt/zem/common/Halvex";
    ASSERT_NE(blocks[0].find("alice"), std::string::npos) << blocks[0];

    TempFolder folder("readme-rights", netns::FolderKeepingFileCapabilities());
    ASSERT_TRUE(folder.Ok());
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    const std::string tree = folder.Path() + "/source";
    const std::string prefix = folder.Path() + "/zem";
    const std::string own = folder.Path() + "/own";
    ASSERT_TRUE(MakeBuildTree(tree, 0));
    ASSERT_EQ(::mkdir(own.c_str(), 0755), 0);
    ASSERT_EQ(::chown(own.c_str(), kUser, kRightsGroup), 0);
    const std::string commands =
        Replaced(Replaced(blocks[0], "/opt/zem", prefix), "alice", netns::UserName(kUser));

    const std::string file = prefix + "/common/Halvex";
    OrdinaryUserWriter writer(file, own, kOther);
    ASSERT_TRUE(writer.Start());
    const sRunResult run = RunAsPasted(commands, tree);
    const int won = writer.Stop();
    EXPECT_TRUE(run.Succeeded()) << commands << run.output;
    EXPECT_EQ(won, 0) << "the user put his bytes at " << file;

    ExpectGivenTo(file, kRightsGroup, kBuilt);
    EXPECT_EQ(HandOverFoldersLeft(prefix), std::vector<std::string>{});
    struct stat st {};
    ASSERT_EQ(::lstat((prefix + "/bin/ZEM").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
}

TEST(ReadmeRightsRecipeTest, TheByHandFormGivesAUsersOwnBuildToRootForHisGroup)
{
    NEED_ROOT_SETCAP_AND_USERS();
    std::vector<std::string> blocks;
    for (const std::string& block : ReadmeBlocksWith("\"$USER\"")) {
        if (block.find("mktemp") != std::string::npos) {
            blocks.push_back(block);
        }
    }
    ASSERT_EQ(blocks.size(), 1u) << "the README should hold one by-hand block for one's own build";

    TempFolder folder("readme-rights", netns::FolderKeepingFileCapabilities());
    ASSERT_TRUE(folder.Ok());
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    const std::string tree = folder.Path() + "/source";
    ASSERT_TRUE(MakeBuildTree(tree, kUser));

    const sRunResult run = RunAsPasted(blocks[0], tree);
    EXPECT_TRUE(run.Succeeded()) << blocks[0] << run.output;
    ExpectGivenTo(tree + "/build/release/bin/Halvex", kRightsGroup, kBuilt);
    EXPECT_EQ(HandOverFoldersLeft(tree), std::vector<std::string>{});
}

} // namespace
