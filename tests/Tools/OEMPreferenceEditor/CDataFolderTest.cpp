#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "Tools/OEMPreferenceEditor/CDataFolder.h"
#include "fixtures/TempDataHome.h"

namespace {

namespace fs = std::filesystem;

// The permission bits: a folder made inside a setgid folder takes its setgid
// bit, which only names the group of new entries.
unsigned ModeOf(const fs::path& p)
{
    struct stat st {};
    return lstat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

TEST(CDataFolderTest, PathFollowsXdgDataHomeElseHome)
{
    TempDataHome home;
    EXPECT_EQ(CDataFolder::Path(), home.Path() / "Brasvold Selmaro" / "ZEM");

    // A relative XDG_DATA_HOME is ignored, as the base directory spec says.
    const char* realHome = std::getenv("HOME");
    const std::string savedHome = realHome != nullptr ? realHome : "";
    setenv("HOME", "/home/someone", 1);
    setenv("XDG_DATA_HOME", "relative/data", 1);
    EXPECT_EQ(CDataFolder::Path(), fs::path("/home/someone/.local/share/Brasvold Selmaro/ZEM"));
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(CDataFolder::Path(), fs::path("/home/someone/.local/share/Brasvold Selmaro/ZEM"));
    if (realHome != nullptr) {
        setenv("HOME", savedHome.c_str(), 1);
    } else {
        unsetenv("HOME");
    }
}

TEST(CDataFolderTest, EnsureMakesPrivateFoldersWithTheirParents)
{
    TempDataHome home;
    const fs::path base = home.Path() / "deeper" / "share";
    setenv("XDG_DATA_HOME", base.c_str(), 1);
    ASSERT_TRUE(CDataFolder::Ensure());
    for (const fs::path& p : {base, base / "Brasvold Selmaro", base / "Brasvold Selmaro" / "ZEM"}) {
        SCOPED_TRACE(p.string());
        EXPECT_TRUE(fs::is_directory(p));
        EXPECT_EQ(ModeOf(p), 0700u);
    }
    // An existing folder that others could read is tightened; a second call is fine.
    chmod((base / "Brasvold Selmaro" / "ZEM").c_str(), 0755);
    EXPECT_TRUE(CDataFolder::Ensure());
    EXPECT_EQ(ModeOf(base / "Brasvold Selmaro" / "ZEM"), 0700u);
}

TEST(CDataFolderTest, EnsureRefusesWhatIsNotAFolderOfOurOwn)
{
    TempDataHome home;
    // A symlink in place of the folder could send our files anywhere.
    fs::create_directories(home.Path() / "elsewhere");
    fs::create_directories(home.Path() / "Brasvold Selmaro");
    fs::create_directory_symlink(home.Path() / "elsewhere", home.Path() / "Brasvold Selmaro" / "ZEM");
    EXPECT_FALSE(CDataFolder::Ensure());

    TempDataHome other;
    fs::create_directories(other.Path() / "Brasvold Selmaro");
    std::ofstream(other.Path() / "Brasvold Selmaro" / "ZEM") << "a file";
    EXPECT_FALSE(CDataFolder::Ensure());
}

} // namespace
