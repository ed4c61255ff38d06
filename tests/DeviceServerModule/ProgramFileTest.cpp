// Where the program's own file stands: named by its path now, and who
// besides root could put another program at that path.

#include "DeviceServerModule/ProgramFile.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fixtures/EntryRights.h"
#include "fixtures/TempFolder.h"
#include "fixtures/TestEnv.h"
#include "fixtures/netns/CTestNetwork.h"
#include "platform/AccountNames.h"

namespace {

// `folder` made anew, holding an empty `file`, each with the rights given.
bool FreshFolderWithFile(const std::string& folder, const sEntryRights& folderRights, const std::string& file,
                         const sEntryRights& fileRights)
{
    std::filesystem::remove_all(folder);
    return std::filesystem::create_directory(folder) && std::ofstream(file).good() &&
           GiveEntry(folder, folderRights) && GiveEntry(file, fileRights);
}

TEST(HalvexProgramFile, ARunningProgramNamesItsOwnFile)
{
    const sProgramFile file = ReadProgramFile();
    EXPECT_EQ(file.standing, sProgramFile::eStanding::Own);
    EXPECT_EQ(file.path, std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_TRUE(file.known);
}

// Whoever may write the file or a folder on the program's path chooses
// what that path names when root runs a command on it, or what a client
// starts: named with how. A client allows itself too.
TEST(HalvexProgramFile, AnyoneButRootWhoCanChangeThePathIsNamed)
{
    if (::geteuid() != 0) {
        HALVEX_SKIP_OR_FAIL("needs root, to give folders to root and to other users");
    }
    using eWho = sPathChanger::eWho;
    constexpr uid_t kUser = 65534;
    constexpr uid_t kOther = 65533;
    TempFolder top("halvex-program-file");
    ASSERT_TRUE(top.Ok());
    ASSERT_EQ(::chmod(top.Path().c_str(), 0755), 0);
    const std::string probe = top.Path() + "/probe";   // a root file in it, 0644
    ASSERT_TRUE(std::ofstream(probe).good());
    const sPathChanger above = WhoElseCanChange(probe);
    ASSERT_EQ(above.who, eWho::Nobody) << "the temporary folder lies where users other than root can change it ("
                                       << above.path << "): set TMPDIR to a folder only root can change";
    const std::string outer = top.Path() + "/outer";
    const std::string inner = outer + "/inner";
    const std::string file = inner + "/Halvex";
    enum class eAcl { None, Inner, File };   // an ACL entry lets kUser write the file's folder, or the file
    constexpr sEntryRights kRoot{0, 0, 0755};
    constexpr std::optional<uid_t> kNone;
    const struct {
        const char* what;
        sEntryRights outer;
        sEntryRights inner;
        sEntryRights file;
        eAcl acl;
        std::optional<uid_t> allowed;
        sPathChanger changer;
    } kCases[] = {
        {"root's folders, closed", kRoot, kRoot, kRoot, eAcl::None, kNone, {}},
        {"root's group may write", {0, 0, 0775}, {0, 0, 0775}, {0, 0, 0775}, eAcl::None, kNone, {}},
        {"the file is a user's", kRoot, kRoot, {kUser, 0, 0700}, eAcl::None, kNone, {eWho::Owner, file, kUser}},
        {"a group may write the file", kRoot, kRoot, {0, kUser, 0775}, eAcl::None, kNone, {eWho::Group, file, kUser}},
        {"an ACL lets a user write the file", kRoot, kRoot, kRoot, eAcl::File, kNone, {eWho::Acl, file, 0}},
        {"all may write the file", kRoot, kRoot, {0, 0, 0757}, eAcl::None, kNone, {eWho::EveryUser, file, 0}},
        {"its own folder is a user's", kRoot, {kUser, kUser, 0755}, kRoot, eAcl::None, kNone,
         {eWho::Owner, inner, kUser}},
        {"its own folder is a user's, closed to others", kRoot, {kUser, 0, 0700}, kRoot, eAcl::None, kNone,
         {eWho::Owner, inner, kUser}},
        {"a group may write its own folder", kRoot, {0, kUser, 0775}, kRoot, eAcl::None, kNone,
         {eWho::Group, inner, kUser}},
        {"an ACL lets a user write its own folder", kRoot, {0, 0, 0775}, kRoot, eAcl::Inner, kNone,
         {eWho::Acl, inner, 0}},
        {"all may write its own folder", kRoot, {0, 0, 0777}, kRoot, eAcl::None, kNone, {eWho::EveryUser, inner, 0}},
        {"all may write its own folder, sticky", kRoot, {0, 0, 01777}, kRoot, eAcl::None, kNone,
         {eWho::EveryUser, inner, 0}},
        {"a folder above is a user's", {kUser, kUser, 0755}, kRoot, kRoot, eAcl::None, kNone,
         {eWho::Owner, outer, kUser}},
        {"all may write a folder above", {0, 0, 0777}, kRoot, kRoot, eAcl::None, kNone, {eWho::EveryUser, outer, 0}},
        {"all may write a sticky folder above", {0, 0, 01777}, kRoot, kRoot, eAcl::None, kNone, {}},
        // A client, run by kUser, allows its own files and folders.
        {"his own file, him allowed", kRoot, kRoot, {kUser, kUser, 0700}, eAcl::None, kUser, {}},
        {"his own folders, him allowed", {kUser, kUser, 0755}, {kUser, kUser, 0700}, kRoot, eAcl::None, kUser, {}},
        {"his own folder, another allowed", kRoot, {kUser, kUser, 0755}, kRoot, eAcl::None, kOther,
         {eWho::Owner, inner, kUser}},
        {"another user's folder, him allowed", kRoot, {kOther, kOther, 0755}, kRoot, eAcl::None, kUser,
         {eWho::Owner, inner, kOther}},
        {"his entry in a sticky folder all may write, him allowed", {0, 0, 01777}, {kUser, kUser, 0755}, kRoot,
         eAcl::None, kUser, {}},
        {"another's entry in a sticky folder all may write, him allowed", {0, 0, 01777}, {kOther, kOther, 0755},
         kRoot, eAcl::None, kUser, {eWho::Owner, inner, kOther}},
        {"his entry in a folder all may write, not sticky, him allowed", {0, 0, 0777}, {kUser, kUser, 0755}, kRoot,
         eAcl::None, kUser, {eWho::EveryUser, outer, 0}},
        {"his folder, group-writable, him allowed", kRoot, {kUser, kUser, 0775}, kRoot, eAcl::None, kUser,
         {eWho::Group, inner, kUser}},
        {"his folder, an ACL lets another write it, him allowed", kRoot, {kUser, 0, 0755}, kRoot, eAcl::Inner, kUser,
         {eWho::Acl, inner, 0}},
        {"an ACL lets a user write his file, him allowed", kRoot, kRoot, {kUser, 0, 0700}, eAcl::File, kUser,
         {eWho::Acl, file, 0}},
        {"his folder, all may write it, sticky, him allowed", kRoot, {kUser, 0, 01777}, kRoot, eAcl::None,
         kUser, {eWho::EveryUser, inner, 0}},
    };
    const auto acl = [](const std::string& path) {
        // Another uid than the allowed one: an ACL for anyone but the owner counts.
        return netns::RunCommand({"/usr/bin/setfacl", "-m", "u:" + std::to_string(kOther) + ":rwx", path}) == 0;
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(outer);
        ASSERT_TRUE(std::filesystem::create_directories(inner));
        ASSERT_TRUE(GiveEntry(outer, c.outer));
        ASSERT_TRUE(GiveEntry(inner, c.inner));
        ASSERT_TRUE(std::ofstream(file).good());
        ASSERT_TRUE(GiveEntry(file, c.file));
        if (c.acl != eAcl::None) {
            ASSERT_TRUE(acl(c.acl == eAcl::File ? file : inner)) << "setfacl (Debian's acl) is needed";
        }
        const sPathChanger changer = WhoElseCanChange(file, c.allowed);
        EXPECT_EQ(changer.who, c.changer.who);
        EXPECT_EQ(changer.path, c.changer.path);
        EXPECT_EQ(changer.id, c.changer.id);
    }
    std::filesystem::remove_all(outer);
}

// A group that holds the allowed user alone is him, as a umask of 002
// leaves his folders writable by his private group: judged over the
// account databases (here the test's own), every entry of the gid counted.
// With no one allowed (the server's commands for root), any group but
// root's is named as before; an ACL is still named.
TEST(HalvexProgramFile, AGroupThatHoldsTheAllowedUserAloneIsHim)
{
    if (::geteuid() != 0) {
        HALVEX_SKIP_OR_FAIL("needs root, to give folders to other users and groups");
    }
    using eWho = sPathChanger::eWho;
    // u (4242) has group 4242 to himself; 4243 lists him and v; 4244 lists
    // him under one name and v under another; 4245 lists him alone but is
    // w's primary group.
    constexpr uid_t kUser = 4242;
    constexpr uid_t kOther = 4246;
    sAccounts accounts;
    accounts.users = {{"u", kUser, 4242}, {"v", kOther, 4246}, {"w", 4247, 4245}};
    accounts.groups = {{"u", 4242, {}},
                       {"lab", 4243, {"u", "v"}},
                       {"lab-u", 4244, {"u"}},
                       {"lab-v", 4244, {"v"}},
                       {"w", 4245, {"u"}},
                       {"v", 4246, {}}};
    TempFolder top("halvex-private-group");
    ASSERT_TRUE(top.Ok());
    ASSERT_EQ(::chmod(top.Path().c_str(), 0755), 0);
    const std::string folder = top.Path() + "/bin";
    const std::string file = folder + "/Halvex";
    enum class eAcl { None, Folder };
    const struct {
        const char* what;
        sEntryRights folder;
        sEntryRights file;
        eAcl acl;
        std::optional<uid_t> allowed;
        sPathChanger changer;
    } kCases[] = {
        {"his folder and file under umask 002", {kUser, 4242, 0775}, {kUser, 4242, 0775}, eAcl::None, kUser, {}},
        {"root's folder his group may write", {0, 4242, 0775}, {0, 0, 0755}, eAcl::None, kUser, {}},
        {"a group that lists another", {kUser, 4243, 0775}, {kUser, 4242, 0755}, eAcl::None, kUser,
         {eWho::Group, folder, 4243}},
        {"a group another name of its gid lists another in", {kUser, 4244, 0775}, {kUser, 4242, 0755}, eAcl::None,
         kUser, {eWho::Group, folder, 4244}},
        {"a group listing him alone, another's primary group", {kUser, 4242, 0755}, {kUser, 4245, 0775},
         eAcl::None, kUser, {eWho::Group, file, 4245}},
        {"his group, another user allowed", {0, 4242, 0775}, {0, 0, 0755}, eAcl::None, kOther,
         {eWho::Group, folder, 4242}},
        {"his group, no one allowed", {0, 4242, 0775}, {0, 0, 0755}, eAcl::None, std::nullopt,
         {eWho::Group, folder, 4242}},
        {"his group, an ACL lets another write", {kUser, 4242, 0775}, {kUser, 4242, 0755}, eAcl::Folder, kUser,
         {eWho::Acl, folder, 0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(FreshFolderWithFile(folder, c.folder, file, c.file));
        if (c.acl == eAcl::Folder) {
            ASSERT_EQ(netns::RunCommand({"/usr/bin/setfacl", "-m", "u:" + std::to_string(kOther) + ":rwx", folder}), 0)
                << "setfacl (Debian's acl) is needed";
        }
        int reads = 0;
        const sPathChanger changer = WhoElseCanChange(file, c.allowed, [&] {
            ++reads;
            return accounts;
        });
        EXPECT_EQ(changer.who, c.changer.who);
        EXPECT_EQ(changer.path, c.changer.path);
        EXPECT_EQ(changer.id, c.changer.id);
        // Read once at most, and only where a user is allowed.
        EXPECT_LE(reads, c.allowed ? 1 : 0);
    }
    // Nothing a group may write: the databases are not read.
    ASSERT_TRUE(GiveEntry(folder, {kUser, 4242, 0755}));
    ASSERT_TRUE(GiveEntry(file, {kUser, 4242, 0755}));
    int reads = 0;
    EXPECT_EQ(WhoElseCanChange(file, kUser, [&] {
                  ++reads;
                  return accounts;
              }).who,
              eWho::Nobody);
    EXPECT_EQ(reads, 0);
    // His group, from databases whose read failed part way: it cannot be
    // shown to hold him alone, so it is named.
    ASSERT_TRUE(GiveEntry(folder, {0, 4242, 0775}));
    ASSERT_TRUE(GiveEntry(file, {0, 0, 0755}));
    accounts.whole = false;
    const sPathChanger partial = WhoElseCanChange(file, kUser, [&] { return accounts; });
    EXPECT_EQ(partial.who, eWho::Group);
    EXPECT_EQ(partial.path, folder);
    EXPECT_EQ(partial.id, 4242u);
    EXPECT_FALSE(partial.directoryMayShare);
    // Read whole beside a directory service that nsswitch.conf names: it
    // may give gid 4242 to its own users, so the group is named, and why.
    accounts.whole = true;
    accounts.sourcesListWhole = false;
    const sPathChanger shared = WhoElseCanChange(file, kUser, [&] { return accounts; });
    EXPECT_EQ(shared.who, eWho::Group);
    EXPECT_EQ(shared.path, folder);
    EXPECT_EQ(shared.id, 4242u);
    EXPECT_TRUE(shared.directoryMayShare);
    EXPECT_FALSE(WhoElseCanChange(file, std::nullopt, [&] { return accounts; }).directoryMayShare);
}

// An access ACL is judged by its entries, made here by setfacl: a user or
// group it names with write counts where the mask lets write through, and
// the owning group through its group:: entry, not through the mask alone.
// An ACL that names only him, root and their groups passes.
TEST(HalvexProgramFile, AnAccessAclIsJudgedByItsEntries)
{
    if (::geteuid() != 0) {
        HALVEX_SKIP_OR_FAIL("needs root, to give folders to other users and groups");
    }
    using eWho = sPathChanger::eWho;
    // u (4242) has group 4242 to himself; lab (4243) holds him and v (4246).
    constexpr uid_t kUser = 4242;
    sAccounts accounts;
    accounts.users = {{"u", kUser, 4242}, {"v", 4246, 4246}};
    accounts.groups = {{"u", 4242, {}}, {"lab", 4243, {"u", "v"}}, {"v", 4246, {}}};
    TempFolder top("halvex-access-acl");
    ASSERT_TRUE(top.Ok());
    ASSERT_EQ(::chmod(top.Path().c_str(), 0755), 0);
    const std::string folder = top.Path() + "/bin";
    const std::string file = folder + "/Halvex";
    const struct {
        const char* what;
        sEntryRights folder;
        const char* acl;   // setfacl -m
        std::optional<uid_t> allowed;
        bool groupBits;    // the mode shows group write (the mask) afterwards
        sPathChanger changer;
    } kCases[] = {
        {"him and his group alone", {kUser, 4242, 0775}, "u:4242:rwx,g:4242:rwx", kUser, true, {}},
        {"him and root, root's group", {0, 0, 0775}, "u:4242:rwx,u:0:rwx,g:0:rwx", kUser, true, {}},
        {"another user with write", {kUser, 4242, 0775}, "u:4246:rwx", kUser, true, {eWho::Acl, folder, 0}},
        {"another user with write alone", {kUser, 4242, 0755}, "u:4246:w", kUser, true, {eWho::Acl, folder, 0}},
        {"another user, a mask without write", {kUser, 4242, 0775}, "u:4246:rwx,m::rx", kUser, false, {}},
        {"another user, read alone", {kUser, 4242, 0775}, "u:4246:rx", kUser, true, {}},
        {"a group another is in, with write", {kUser, 4242, 0775}, "g:4243:rwx", kUser, true,
         {eWho::Acl, folder, 0}},
        {"him, no one allowed", {0, 0, 0755}, "u:4242:rwx", std::nullopt, true, {eWho::Acl, folder, 0}},
        {"group:: with write, its group another's too", {kUser, 4243, 0755}, "u:4242:rwx,g::rwx", kUser, true,
         {eWho::Group, folder, 4243}},
        {"group:: with write, his group", {kUser, 4242, 0755}, "u:4242:rwx,g::rwx", kUser, true, {}},
        {"the mask's write alone, its group another's too", {kUser, 4243, 0775}, "g::rx,u:4242:rwx", kUser, true,
         {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(FreshFolderWithFile(folder, c.folder, file, {0, 0, 0755}));
        ASSERT_EQ(netns::RunCommand({"/usr/bin/setfacl", "-m", c.acl, folder}), 0)
            << "setfacl (Debian's acl) is needed";
        struct stat st {};
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
        ASSERT_EQ((st.st_mode & S_IWGRP) != 0, c.groupBits);
        const sPathChanger changer = WhoElseCanChange(file, c.allowed, [&] { return accounts; });
        EXPECT_EQ(changer.who, c.changer.who);
        EXPECT_EQ(changer.path, c.changer.path);
        EXPECT_EQ(changer.id, c.changer.id);
    }
}

// A symbolic link at the file or at a folder on its path may lead anywhere:
// refused, whoever is allowed.
TEST(HalvexProgramFile, ASymbolicLinkOnThePathIsRefused)
{
    if (::geteuid() != 0) {
        HALVEX_SKIP_OR_FAIL("needs root, to make folders only root can change");
    }
    TempFolder top("halvex-program-link");
    ASSERT_TRUE(top.Ok());
    ASSERT_EQ(::chmod(top.Path().c_str(), 0755), 0);
    const std::string real = top.Path() + "/real";
    ASSERT_TRUE(std::filesystem::create_directory(real));
    ASSERT_TRUE(std::ofstream(real + "/Halvex").good());
    ASSERT_EQ(WhoElseCanChange(real + "/Halvex").who, sPathChanger::eWho::Nobody)
        << "the temporary folder lies where users other than root can change it";
    std::filesystem::create_symlink(real, top.Path() + "/folder");
    std::filesystem::create_symlink(real + "/Halvex", top.Path() + "/file");
    for (const std::optional<uid_t> allowed : {std::optional<uid_t>{}, std::optional<uid_t>{0}}) {
        EXPECT_EQ(WhoElseCanChange(top.Path() + "/folder/Halvex", allowed).path, top.Path() + "/folder");
        EXPECT_EQ(WhoElseCanChange(top.Path() + "/folder/Halvex", allowed).who, sPathChanger::eWho::Link);
        EXPECT_EQ(WhoElseCanChange(top.Path() + "/file", allowed).who, sPathChanger::eWho::Link);
    }
}

// Who can change a path, in words: a user or group the system has no name
// for is named by its number, in words where asked (a client's texts).
TEST(HalvexProgramFile, WhoCanChangeIsToldInWords)
{
    uid_t unnamed = 4000000;
    while (::getpwuid(unnamed) != nullptr || ::getgrgid(unnamed) != nullptr) {
        ++unnamed;
    }
    using eWho = sPathChanger::eWho;
    const std::string id = std::to_string(unnamed);
    const struct {
        sPathChanger changer;
        eNameless nameless;
        std::string words;
    } kCases[] = {
        {{eWho::Owner, "/srv/bin", 0}, eNameless::InWords, "/srv/bin can be changed by its owner, " + UserName(0)},
        {{eWho::Owner, "/srv/bin", unnamed}, eNameless::Number, "/srv/bin can be changed by its owner, " + id},
        {{eWho::Owner, "/srv/bin", unnamed}, eNameless::InWords,
         "/srv/bin can be changed by its owner, the user with uid " + id},
        {{eWho::Group, "/srv/bin", unnamed}, eNameless::Number,
         "/srv/bin can be changed by the members of its group, " + id},
        {{eWho::Group, "/srv/bin", unnamed}, eNameless::InWords,
         "/srv/bin can be changed by the members of its group, the group with gid " + id},
        {{eWho::Group, "/srv/bin", unnamed, true}, eNameless::Number,
         "/srv/bin can be changed by the members of its group, " + id +
             " (a directory service this machine uses may give its gid to other users: close the whole tree, not "
             "each folder named)"},
        {{eWho::Acl, "/srv/bin", 0}, eNameless::InWords, "/srv/bin can be changed by users an ACL on it names"},
        {{eWho::EveryUser, "/srv/\x1b[2Jbin", 0}, eNameless::Number, "/srv/\\x1b[2Jbin can be changed by every user"},
        {{eWho::Link, "/srv/bin", 0}, eNameless::Number,
         "/srv/bin is not a folder (a symbolic link, say) and may lead anywhere"},
        {{eWho::Link, "/srv/bin/Halvex", 0}, eNameless::Number,
         "/srv/bin/Halvex is not a plain file (a symbolic link, say) and may lead anywhere"},
        {{}, eNameless::InWords, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(PathChangeInWords(c.changer, "/srv/bin/Halvex", c.nameless), c.words);
    }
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
