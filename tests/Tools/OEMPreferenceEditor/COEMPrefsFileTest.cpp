#include <csignal>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include "Tools/OEMPreferenceEditor/CDataFolder.h"
#include "Tools/OEMPreferenceEditor/COEMPrefsFile.h"
#include "fixtures/FileBytes.h"
#include "fixtures/TempDataHome.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> FolderEntries(const fs::path& dir)
{
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        out.push_back(e.path().filename());
    }
    return out;
}

// A record that differs from the defaults everywhere a reader must overwrite.
sOEMPrefs Scribbled()
{
    sOEMPrefs p{};
    p.scanInterval = 99;
    p.reserved1 = {1, 2, 3, 4};
    SetOEMText(p.vendorName, u"left over");
    return p;
}

class COEMPrefsFileTest : public ::testing::Test
{
protected:
    TempDataHome m_home;
};

TEST_F(COEMPrefsFileTest, DefaultPathIsInTheDataFolder)
{
    EXPECT_EQ(COEMPrefsFile::DefaultPath(), m_home.DataFolder() / "OEMPrefs.dat");
}

TEST_F(COEMPrefsFileTest, SavedDefaultsAre4062PrivateBytes)
{
    ASSERT_TRUE(m_home.MakeDataFolder());
    const fs::path path = COEMPrefsFile::DefaultPath();
    ASSERT_TRUE(COEMPrefsFile::Write(path, OEMDefaults()));
    const auto bytes = ReadBytes(path);
    ASSERT_EQ(bytes.size(), 4062u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{2, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 10, bytes.begin() + 12), (std::vector<uint8_t>{0x18, 0}));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(FolderEntries(m_home.DataFolder()), std::vector<fs::path>{"OEMPrefs.dat"});  // no temporary left

    sOEMPrefs back{};
    EXPECT_EQ(COEMPrefsFile::Read(path, back), COEMPrefsFile::Source::File);
    EXPECT_EQ(back, OEMDefaults());
}

TEST_F(COEMPrefsFileTest, FilesOfOddSizesReadAsFarAsTheyGo)
{
    ASSERT_TRUE(m_home.MakeDataFolder());
    const fs::path path = COEMPrefsFile::DefaultPath();
    sOEMPrefs marker = OEMDefaults();
    marker.scanInterval = 0;  // taken unchanged
    marker.qualityType = 9;
    SetOEMText(marker.vendorName, u"V\u00E9ndor");
    const auto full = EncodeOEMPrefs(marker);
    const struct {
        std::size_t size;
        bool textsKept;
    } kCases[] = {{42, false}, {4062, true}, {5000, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.size);
        std::vector<uint8_t> bytes(full.begin(), full.end());
        bytes.resize(c.size, 0x7F);
        WriteBytes(path, bytes);
        sOEMPrefs got{};
        EXPECT_EQ(COEMPrefsFile::Read(path, got), COEMPrefsFile::Source::File);
        EXPECT_EQ(got.scanInterval, 0);
        EXPECT_EQ(got.qualityType, 9);
        EXPECT_EQ(got.lgLogoWidth, 225);
        EXPECT_EQ(OEMTextView(got.vendorName), c.textsKept ? u"V\u00E9ndor" : u"");
        EXPECT_EQ(OEMTextView(got.appName).empty(), !c.textsKept);
        EXPECT_EQ(ReadBytes(path), bytes);  // reading never writes
    }
}

TEST_F(COEMPrefsFileTest, WhatCannotBeOpenedGivesDefaultsAndWritesNothing)
{
    sOEMPrefs got = Scribbled();
    EXPECT_EQ(COEMPrefsFile::Read(COEMPrefsFile::DefaultPath(), got), COEMPrefsFile::Source::Defaults);
    EXPECT_EQ(got, OEMDefaults());
    EXPECT_TRUE(FolderEntries(m_home.Path()).empty());  // no folder, no file came into being

    ASSERT_TRUE(m_home.MakeDataFolder());
    const fs::path path = COEMPrefsFile::DefaultPath();
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);  // would block a plain open
    got = Scribbled();
    EXPECT_EQ(COEMPrefsFile::Read(path, got), COEMPrefsFile::Source::Defaults);
    EXPECT_EQ(got, OEMDefaults());
    fs::remove(path);
    fs::create_directory(path);
    EXPECT_EQ(COEMPrefsFile::Read(path, got), COEMPrefsFile::Source::Defaults);
    EXPECT_EQ(COEMPrefsFile::Read({}, got), COEMPrefsFile::Source::Defaults);
}

TEST_F(COEMPrefsFileTest, FailedWritesLeaveTheOldFileWhole)
{
    // No data folder: refused, and the folder is not created.
    EXPECT_FALSE(COEMPrefsFile::Write(COEMPrefsFile::DefaultPath(), OEMDefaults()));
    EXPECT_FALSE(fs::exists(m_home.Path() / "Brasvold Selmaro"));
    EXPECT_FALSE(COEMPrefsFile::Write({}, OEMDefaults()));

    ASSERT_TRUE(m_home.MakeDataFolder());
    const fs::path path = COEMPrefsFile::DefaultPath();
    const std::vector<uint8_t> old(100, 0x5A);
    WriteBytes(path, old);

    // The disk fills up in the middle of the write (a file size limit stands
    // in for it; root ignores permission bits, not this).
    struct sigaction ignore {}, saved {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &saved);
    rlimit limit {}, savedLimit {};
    getrlimit(RLIMIT_FSIZE, &savedLimit);
    limit = savedLimit;
    limit.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool written = COEMPrefsFile::Write(path, OEMDefaults());
    setrlimit(RLIMIT_FSIZE, &savedLimit);
    sigaction(SIGXFSZ, &saved, nullptr);
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(FolderEntries(m_home.DataFolder()), std::vector<fs::path>{"OEMPrefs.dat"});

    // A folder where the file should be: the rename fails, the temporary goes.
    fs::remove(path);
    fs::create_directory(path);
    fs::create_directory(path / "keep");
    EXPECT_FALSE(COEMPrefsFile::Write(path, OEMDefaults()));
    EXPECT_TRUE(fs::is_directory(path / "keep"));
    EXPECT_EQ(FolderEntries(m_home.DataFolder()), std::vector<fs::path>{"OEMPrefs.dat"});
}

} // namespace
