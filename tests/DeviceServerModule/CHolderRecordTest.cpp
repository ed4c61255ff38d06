// The record the device server in charge keeps beside the instance lock, and
// the verdict a start draws from it and from /proc: whether the holder is
// ending, so that the start waits for it rather than give way.

#include "DeviceServerModule/CHolderRecord.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fixtures/TempFolder.h"

namespace {

// A /proc/<pid>/stat text as the kernel writes it, with the fields the
// verdict reads set and the others as a running server has them.
std::string Stat(long pid, const std::string& name, char state, unsigned long flags, unsigned long long start)
{
    return std::to_string(pid) + " (" + name + ") " + state + " 1 4100 4100 0 -1 " + std::to_string(flags) +
           " 1532 0 0 0 12 9 0 0 20 0 6 0 " + std::to_string(start) +
           " 1087000576 3410 18446744073709551615 1 1 0 0 0 0 0 4096 0 0 0 0 17 3 0 0 0 0 0\n";
}

TEST(HolderRecord, EndingOnlyForTheVeryProcessRecordedWhenItSaysSoOrTearsDown)
{
    const std::string serving = "4321 98765 serving\n";
    const std::string ending = "4321 98765 ending\n";
    const struct {
        const char* what;
        std::string record;
        std::optional<std::string> stat;   // nothing: no such process
        bool ending;
    } kCases[] = {
        {"serving", serving, Stat(4321, "Halvex", 'S', 0x400040, 98765), false},
        {"its record says ending", ending, Stat(4321, "Halvex", 'S', 0x400040, 98765), true},
        {"a zombie", serving, Stat(4321, "Halvex", 'Z', 0x400044, 98765), true},
        {"dead", serving, Stat(4321, "Halvex", 'X', 0x400044, 98765), true},
        {"killed, tearing down (PF_EXITING)", serving, Stat(4321, "Halvex", 'D', 0x40044C, 98765), true},
        // The kernel's PF_EXITING (0x4) is the flag read, and no other.
        {"PF_EXITING alone", serving, Stat(4321, "Halvex", 'D', 0x4, 98765), true},
        {"every flag but PF_EXITING", serving, Stat(4321, "Halvex", 'D', 0xFFFFFFFB, 98765), false},
        {"its pid used again by a later process", ending, Stat(4321, "Halvex", 'Z', 0x400044, 98766), false},
        {"gone", ending, std::nullopt, false},
        {"a stat of another pid", ending, Stat(4322, "Halvex", 'Z', 0x400044, 98765), false},
        {"a name that holds ') Z ('", serving, Stat(4321, "a) Z (b", 'S', 0x400040, 98765), false},
        {"a zombie whose name holds ') S ('", serving, Stat(4321, "x) S (y", 'Z', 0x400040, 98765), true},
        {"a stat cut short", ending, std::string("4321 (Halvex) Z 1 4100 4100 0 -1 4194628 1532"), false},
        {"a stat that is garbage", ending, std::string("garbage"), false},
        {"an empty record", "", Stat(4321, "Halvex", 'Z', 0x400044, 98765), false},
        {"a garbage record", "Halvex ending\n", Stat(4321, "Halvex", 'Z', 0x400044, 98765), false},
        {"a record without its line end", "4321 98765 ending", Stat(4321, "Halvex", 'S', 0, 98765), false},
        {"a record with another state", "4321 98765 ended\n", Stat(4321, "Halvex", 'Z', 0x400044, 98765), false},
        {"a record with a space more", "4321 98765 ending \n", Stat(4321, "Halvex", 'S', 0, 98765), false},
        {"a record with a field more", "4321 98765 0 ending\n", Stat(4321, "Halvex", 'Z', 0x400044, 98765), false},
        {"a record with a signed pid", "+4321 98765 ending\n", Stat(4321, "Halvex", 'S', 0, 98765), false},
        {"a record with a leading zero", "04321 98765 ending\n", Stat(4321, "Halvex", 'S', 0, 98765), false},
        {"a stat with a leading zero", serving, Stat(4321, "Halvex", 'Z', 0x400044, 98765).replace(0, 4, "04321"),
         false},
        {"a record of pid 0", "0 98765 ending\n", Stat(0, "swapper", 'S', 0, 98765), false},
        {"a record of a pid beyond any", "99999999999 98765 ending\n", Stat(99999999999, "Halvex", 'S', 0, 98765),
         false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::optional<CHolderRecord::sEntry> entry = CHolderRecord::ParseEntry(c.record);
        const std::optional<CHolderRecord::sProcess> process =
            c.stat ? CHolderRecord::ParseStat(*c.stat) : std::nullopt;
        EXPECT_EQ(entry && CHolderRecord::IsEnding(*entry, process), c.ending);
    }

    // What the holder writes reads back as written.
    for (const auto state : {CHolderRecord::eState::Serving, CHolderRecord::eState::Ending}) {
        const CHolderRecord::sEntry entry{4194304, 18446744073709551615ULL, state};
        EXPECT_EQ(CHolderRecord::ParseEntry(CHolderRecord::Text(entry)), entry);
    }
}

// The process's own stat, as the kernel writes it, reads as this process.
TEST(HolderRecord, ReadsTheKernelsStatOfThisProcess)
{
    std::ifstream in("/proc/self/stat");
    std::string text;
    std::getline(in, text);
    const std::optional<CHolderRecord::sProcess> self = CHolderRecord::ParseStat(text);
    ASSERT_TRUE(self.has_value()) << text;
    EXPECT_EQ(self->pid, ::getpid());
    EXPECT_EQ(self->flags & CHolderRecord::kExitingFlag, 0u);
    EXPECT_GT(self->startTime, 0u);
}

// The record is written as a new file of the user's own in place of
// whatever is at its name, never through it; one that is not his own file
// with one link tells nothing.
TEST(HolderRecord, WrittenInPlaceOfWhateverIsAtItsNameAndReadOnlyAsTheUsersOwn)
{
    TempFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::filesystem::path path = folder.Path() + "/" + CHolderRecord::kFileName;
    const std::filesystem::path target = folder.Path() + "/target";
    std::ofstream(target) << "kept\n";
    std::filesystem::create_symlink(target, path);

    const CHolderRecord record(folder.Path());
    ASSERT_TRUE(record.Write(CHolderRecord::eState::Serving));
    EXPECT_EQ(record.EndingHolder(), std::nullopt);   // this process serves
    ASSERT_TRUE(record.Write(CHolderRecord::eState::Ending));
    EXPECT_EQ(record.EndingHolder(), ::getpid());

    std::ifstream kept(target);
    std::string line;
    std::getline(kept, line);
    EXPECT_EQ(line, "kept");
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_nlink, 1u);

    // A second name for it: not a file the user alone has made.
    std::filesystem::create_hard_link(path, folder.Path() + "/other");
    EXPECT_EQ(record.EndingHolder(), std::nullopt);
    ASSERT_TRUE(record.Write(CHolderRecord::eState::Ending));
    EXPECT_EQ(record.EndingHolder(), ::getpid());
}

} // namespace
