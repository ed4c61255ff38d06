// The README's steps for trying the suite without adapters, run as written,
// in the order written, by root from a user's own checkout (daemon's), with
// `sudo` standing for root and network namespaces of the test's own in place
// of zem-demo and plc-demo: the adapters in a second terminal, ZEM under the
// test's X server showing both of them, then upgrade-images and Quillon with
// every case passed, and the clean-up leaving no namespace and no folder.
// The first terminal has a /tmp of its own, a folder of the test's, so the
// folder its mktemp makes is the only one there, and another run of the
// steps, or a person following them, never meets this one. Another user's
// /tmp/zem-demo there, whose programs leave a mark when run, stays as it
// was and none of them runs. The WIFI steps need a person to tick a box in
// Vestory, so they are only read: Vestory runs from root's folder.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Tools/ZEM/core/HistoryFile.h"
#include "fixtures/FileBytes.h"
#include "fixtures/TempFolder.h"
#include "fixtures/TestEnv.h"
#include "fixtures/WaitUntil.h"
#include "fixtures/XcbWindows.h"
#include "fixtures/netns/CTestNetwork.h"
#include "platform/RunProgram.h"
#include "scripts/CRunningProgram.h"
#include "scripts/FolderSnapshot.h"
#include "scripts/ReadmeBlocks.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kStepsFrom = "The rest of this section is the same, step by step";
const std::string kStepsTo = "## What it is";
const std::vector<std::string> kNamespaces = {"zem-demo", "plc-demo"};
// The folder of a fixed name in /tmp the steps must leave alone.
const std::string kFixedName = "zem-demo";
// The start of the name of the folder the steps make for root with mktemp in /tmp.
const std::string kRootsFolderPrefix = "zem-demo.";
constexpr uid_t kCheckoutUser = 1;  // daemon, whose checkout it is
constexpr uid_t kOtherUser = 65534; // nobody, who made /tmp/zem-demo first

// Generous bounds, guards against a hang: Quillon takes about two and a
// half minutes for the two adapters, a sanitizer build on a busy machine more.
constexpr auto kStep = 60s;
constexpr auto kLongStep = 360s;
constexpr auto kZemShows = 120s;

enum class eStep
{
    Build,        // the build: the test runs the programs this build made
    Adapters,     // plcsim, in a terminal of its own
    AccessPoint,  // the WIFI steps: Vestory needs a person, so only read
    StartZem,     // the first terminal: ZEM, until the test ends it
    CleanUp,      // the first terminal, once plcsim was ended
    Other,        // the first terminal
};

eStep KindOf(const std::string& block)
{
    if (block.find("cmake ") != std::string::npos) {
        return eStep::Build;
    }
    if (block.find("bin/plcsim ") != std::string::npos) {
        return eStep::Adapters;
    }
    if (block.find("Vestory") != std::string::npos || block.find("apsim") != std::string::npos) {
        return eStep::AccessPoint;
    }
    if (std::regex_search(block, std::regex(R"(/ZEM("|\s|$))"))) {
        return eStep::StartZem;
    }
    // The block that adds the namespaces removes one of its own where it stops.
    if (block.find("netns del") != std::string::npos && block.find("netns add") == std::string::npos) {
        return eStep::CleanUp;
    }
    return eStep::Other;
}

// `block` with the namespace names in place of the README's (never a path
// component such as /tmp/zem-demo).
std::string WithNamespaces(std::string block, const std::vector<std::string>& names)
{
    for (size_t n = 0; n < kNamespaces.size(); ++n) {
        const std::string& word = kNamespaces[n];
        for (size_t at = block.find(word); at != std::string::npos; at = block.find(word, at + 1)) {
            if (at == 0 || block[at - 1] != '/') {
                block.replace(at, word.size(), names[n]);
            }
        }
    }
    return block;
}

// Every path in /tmp that `blocks` name that is not a template mktemp fills.
std::vector<std::string> FixedPathsInTmp(const std::vector<std::string>& blocks)
{
    std::vector<std::string> fixed;
    const std::regex path(R"(/tmp/[^\s"')]*)");
    for (const std::string& block : blocks) {
        std::istringstream lines(block);
        for (std::string line; std::getline(lines, line);) {
            for (std::sregex_iterator it(line.begin(), line.end(), path), end; it != end; ++it) {
                if (line.find("mktemp -d") == std::string::npos || !it->str().ends_with("XXXXXX")) {
                    fixed.push_back(line);
                }
            }
        }
    }
    return fixed;
}

// Another user's /tmp/zem-demo, at `path` in the steps' own /tmp: programs
// at the names the steps once copied Quillon and Halvex to, that leave a
// mark in `marks` when run, and data and runtime folders.
class COtherUsersFolder
{
public:
    COtherUsersFolder(const std::string& path, const std::string& marks) : m_path(path)
    {
        const std::string quillon = m_path + "/quillon";
        m_ok = ::mkdir(m_path.c_str(), 0755) == 0 && ::mkdir(quillon.c_str(), 0755) == 0;
        for (const char* folder : {"/data", "/run"}) {
            m_ok = m_ok && ::mkdir((m_path + folder).c_str(), 0700) == 0;
        }
        for (const char* program : {"Quillon", "Halvex"}) {
            const std::string file = quillon + "/" + program;
            std::ofstream(file) << "#!/bin/sh\necho \"$0 ran as $(id -u)\" >> '" << marks << "'\n";
            m_ok = m_ok && ::chmod(file.c_str(), 0755) == 0;
        }
        for (const auto& [entry, what] : FolderSnapshot(m_path)) {
            m_ok = m_ok && ::lchown(entry.c_str(), kOtherUser, kOtherUser) == 0;
        }
        m_before = FolderSnapshot(m_path);
    }

    [[nodiscard]] bool Ok() const { return m_ok; }
    [[nodiscard]] bool Unchanged() const { return FolderSnapshot(m_path) == m_before; }

private:
    std::string m_path;
    bool m_ok = false;
    std::map<std::string, std::string> m_before;
};

// A user's own checkout in `top`, all his: the programs the blocks name in
// build/test/bin, copied from this build, and the sanitizer's suppressions.
bool MakeCheckout(const std::string& top, const std::vector<std::string>& blocks)
{
    std::set<std::string> programs;
    const std::regex named(R"(build/test/bin/([A-Za-z0-9_.+-]+))");
    for (const std::string& block : blocks) {
        for (std::sregex_iterator it(block.begin(), block.end(), named), end; it != end; ++it) {
            programs.insert((*it)[1]);
        }
    }
    std::error_code ec;
    fs::create_directories(top + "/build/test/bin", ec);
    fs::create_directories(top + "/tests", ec);
    for (const std::string& program : programs) {
        fs::copy_file(halvex::test::BinDir() + "/" + program, top + "/build/test/bin/" + program, ec);
        if (ec) {
            ADD_FAILURE() << "cannot copy " << program << ": " << ec.message();
            return false;
        }
    }
    fs::copy_file(std::string(HALVEX_SOURCE_DIR) + "/tests/lsan.supp", top + "/tests/lsan.supp", ec);
    bool owned = !ec && ::chown(top.c_str(), kCheckoutUser, kCheckoutUser) == 0;
    for (fs::recursive_directory_iterator it(top, ec), end; !ec && it != end; it.increment(ec)) {
        owned = owned && ::chown(it->path().c_str(), kCheckoutUser, kCheckoutUser) == 0;
    }
    return owned && !ec;
}

// The processes in network namespace `ns`.
std::vector<pid_t> ProcessesIn(const std::string& ns)
{
    const sRunResult run = RunProgram({netns::FindIp(), "netns", "pids", ns}, kStep);
    std::istringstream list(run.output);
    std::vector<pid_t> pids;
    for (pid_t pid = 0; list >> pid;) {
        pids.push_back(pid);
    }
    return pids;
}

// The process in `ns` that runs the program `name`, if any.
std::optional<pid_t> ProgramIn(const std::string& ns, const std::string& name)
{
    for (const pid_t pid : ProcessesIn(ns)) {
        if (ReadText("/proc/" + std::to_string(pid) + "/comm") == name + "\n") {
            return pid;
        }
    }
    return std::nullopt;
}

// Ends what runs in `ns`: SIGTERM, then SIGKILL to what still runs 10 s later.
void EndProgramsIn(const std::string& ns)
{
    for (const int signal : {SIGTERM, SIGKILL}) {
        for (const pid_t pid : ProcessesIn(ns)) {
            ::kill(pid, signal);
        }
        for (int i = 0; i < 100 && !ProcessesIn(ns).empty(); ++i) {
            std::this_thread::sleep_for(100ms);
        }
    }
}

// The file called `name` in `folder` or below, if any.
std::optional<std::string> FindIn(const std::string& folder, const std::string& name)
{
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename() == name) {
            return it->path().string();
        }
    }
    return std::nullopt;
}

// The folders in `tmp` that mktemp makes of the steps' template.
std::set<std::string> RootsFolders(const std::string& tmp)
{
    std::set<std::string> found;
    std::error_code ec;
    for (fs::directory_iterator it(tmp, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().starts_with(kRootsFolderPrefix)) {
            found.insert(it->path().string());
        }
    }
    return found;
}

// The first of `paths` that is a program, empty when none is.
std::string ProgramAt(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        if (::access(path.c_str(), X_OK) == 0) {
            return path;
        }
    }
    return {};
}

// Run by bash in a mount namespace of its own ("$1" the folder that stands
// for /tmp, "$2" the script to run there, then the paths in /tmp it keeps):
// the folder is mounted on /tmp, with each kept path at its own place in
// it. The mount that holds /tmp becomes a slave first, so nothing mounted
// here is seen outside; /run/netns stays shared, so the namespaces that
// `ip netns add` makes here are.
const char kOwnTmp[] = R"sh(set -e
tmp=$1 script=$2
shift 2
mount --make-slave "$(findmnt -n -o TARGET -T /tmp)"
for kept in "$@"; do
  at=$tmp${kept#/tmp}
  if [ -d "$kept" ]; then mkdir -p "$at"; else mkdir -p "${at%/*}"; : > "$at"; fi
  mount --bind "$kept" "$at"
done
mount --rbind "$tmp" /tmp
exec /bin/bash -c "$script"
)sh";

// How many rows the Map View's lists show: runs of lines across the window
// that are mostly one of the two colours the lists' rows take by turns (as
// CListCtrlEx paints them). A selected row shows neither.
int ListRowsShown(const QImage& shot)
{
    const QRgb colours[] = {qRgb(253, 241, 249), qRgb(196, 238, 254)};
    int rows = 0;
    int last = -1;
    for (int y = 0; y < shot.height(); ++y) {
        int now = -1;
        for (int c = 0; c < 2; ++c) {
            int n = 0;
            for (int x = 0; x < shot.width(); ++x) {
                n += shot.pixel(x, y) == colours[c] ? 1 : 0;
            }
            if (n > shot.width() / 4) {
                now = c;
            }
        }
        if (now != -1 && now != last) {
            ++rows;
        }
        last = now;
    }
    return rows;
}

// The stations ZEM's history file lists.
size_t StationsInHistory(const std::string& file)
{
    const std::vector<uint8_t> bytes = ReadBytes(file);
    return ReadHistoryFile(bytes).records.size();
}

struct sCounts
{
    int passed = 0;
    int failed = 0;
    int untested = 0;
};

// The counts a report of Quillon's gives; nothing when it gives none.
std::optional<sCounts> ReportCounts(const std::string& page)
{
    std::smatch counts;
    if (!std::regex_search(page, counts,
                           std::regex("Success = <font color=\"green\"><b>([0-9]+)</b></font><br/>"
                                      "Failure = <font color=\"red\"><b>([0-9]+)</b></font><br/>"
                                      "Not Tested = <font color=\"blue\"><b>([0-9]+)</b>"))) {
        return std::nullopt;
    }
    return sCounts{std::stoi(counts[1]), std::stoi(counts[2]), std::stoi(counts[3])};
}

class ReadmeDemoStepsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0 || netns::FindIp().empty()) {
            HALVEX_SKIP_OR_FAIL("the steps need root and the ip program for their network namespaces");
        }
        if (::getpwuid(kCheckoutUser) == nullptr || ::getpwuid(kOtherUser) == nullptr) {
            HALVEX_SKIP_OR_FAIL("the steps are run for the users daemon (uid 1) and nobody (uid 65534)");
        }
        std::string noDisplay;
        m_x = xcbtest::ConnectDisplay(noDisplay);
        if (!m_x) {
            HALVEX_SKIP_OR_FAIL(noDisplay);
        }
        if (m_unshare.empty() || ProgramAt({"/usr/bin/findmnt", "/bin/findmnt"}).empty()) {
            HALVEX_SKIP_OR_FAIL("the steps' own /tmp needs unshare and findmnt (util-linux)");
        }
        netns::RemoveStaleNamespaces();
        ASSERT_TRUE(m_folder.Ok());
        ASSERT_EQ(::chmod(m_folder.Path().c_str(), 0755), 0);
        ASSERT_TRUE(fs::create_directory(m_sync));
        // Root's and open to all, sticky, as /tmp is.
        ASSERT_TRUE(fs::create_directory(m_tmp));
        ASSERT_EQ(::chmod(m_tmp.c_str(), 01777), 0);
        // ip makes /run/netns a shared mount when it adds a namespace, and
        // leaves it so: the steps' terminal, in a mount namespace made after
        // that, adds its namespaces where the test and the adapters' terminal
        // see them.
        const std::string shared = netns::NamespaceName("readme_share");
        netns::RunCommand({netns::FindIp(), "netns", "del", shared});  // one of a gone process with our pid
        ASSERT_EQ(netns::RunCommand({netns::FindIp(), "netns", "add", shared}), 0);
        netns::RunCommand({netns::FindIp(), "netns", "del", shared});
    }

    // However it ended: nothing runs in the namespaces, and they are gone.
    // Root's folder of this run goes with the test's folder, its /tmp.
    void TearDown() override
    {
        for (const std::string& ns : m_namespaces) {
            for (const pid_t pid : ProcessesIn(ns)) {
                ::kill(pid, SIGKILL);
            }
            netns::RunCommand({netns::FindIp(), "netns", "del", ns});
        }
    }

    // What a terminal in `tree` runs of `block`: the namespaces ours. A
    // terminal of a desktop session has no QT_QPA_PLATFORM.
    std::string Pasted(const std::string& block, const std::string& tree) const
    {
        return AsRootIn(tree) + "unset QT_QPA_PLATFORM\n" + WithNamespaces(block, m_namespaces);
    }

    // The first terminal: the blocks of `steps`, in order, each once the
    // test lets it (Go), saying when it is done; each command that fails is
    // noted with its step. Its /tmp is the test's own (m_tmp), where it
    // still finds the test's folder, the X server's sockets and XAUTHORITY.
    void StartFirstTerminal(const std::vector<std::string>& steps, const std::string& tree)
    {
        std::string script =
            "__sync='" + m_sync + "'\ntrap 'echo \"step $__step: exit $?\" >> \"$__sync/failed\"' ERR\n";
        for (size_t n = 0; n < steps.size(); ++n) {
            const std::string at = std::to_string(n);
            script += "__step=" + at + "\nuntil [ -e \"$__sync/go-" + at + "\" ]; do sleep 0.1; done\n" + steps[n] +
                      ": > \"$__sync/done-" + at + "\"\n";
        }
        std::vector<std::string> argv = {m_unshare, "--mount", "--propagation", "unchanged", "/bin/bash", "-c",
                                         kOwnTmp,   "own-tmp", m_tmp,          Pasted(script, tree)};
        const char* xauthority = std::getenv("XAUTHORITY");
        for (const std::string& kept : {m_folder.Path(), std::string("/tmp/.X11-unix"),
                                       std::string(xauthority != nullptr ? xauthority : "")}) {
            if (kept.starts_with("/tmp/") && fs::exists(kept)) {
                argv.push_back(kept);
            }
        }
        m_first.emplace(argv, Environment({}), m_folder.Path() + "/first-terminal");
    }
    void Go(size_t step) const { std::ofstream(m_sync + "/go-" + std::to_string(step)); }
    bool Done(size_t step) const { return fs::exists(m_sync + "/done-" + std::to_string(step)); }
    std::string Failed() const { return ReadText(m_sync + "/failed"); }

    // Root's folder that the steps made, once they made one: the only one
    // in their /tmp.
    std::string RootsFolder() const
    {
        const std::set<std::string> made = RootsFolders(m_tmp);
        EXPECT_EQ(made.size(), 1u) << "no folder of root's made by mktemp, or more than one";
        const std::string folder = made.empty() ? std::string() : *made.begin();
        struct stat st {};
        EXPECT_TRUE(::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0 &&
                    (st.st_mode & 07777) == 0700)
            << folder;
        return folder;
    }

    // ZEM, started in the step that runs now, finds both adapters: its
    // window lists one of them selected, the other, and the Ettrin's three
    // stations, which its history in root's folder lists. Then it is ended.
    void ExpectZemShowsBothAdapters()
    {
        std::optional<pid_t> zem;
        ASSERT_TRUE(WaitUntil([&] { return (zem = ProgramIn(m_namespaces[0], "ZEM")).has_value(); }, kStep))
            << m_first->Output();
        const std::string folder = RootsFolder();
        std::optional<xcb_window_t> window;
        QImage shot;
        int rows = 0;
        size_t stations = 0;
        const bool shown = WaitUntil(
            [&] {
                window = window ? window : xcbtest::FindWindow(m_x.get(), *zem, "Morvaine Lumenar");
                xcbtest::Reply<xcb_get_geometry_reply_t> geometry(
                    window ? xcb_get_geometry_reply(m_x.get(), xcb_get_geometry(m_x.get(), *window), nullptr)
                           : nullptr);
                if (geometry) {
                    shot = xcbtest::Photograph(m_x.get(), *window, geometry->width, geometry->height);
                }
                rows = geometry ? ListRowsShown(shot) : 0;
                const std::optional<std::string> history =
                    folder.empty() ? std::nullopt : FindIn(folder, "ZEMHstDB.dat");
                stations = history ? StationsInHistory(*history) : 0;
                return rows == 4 && stations == 3;
            },
            kZemShows);
        EXPECT_TRUE(shown) << "window " << (window ? "shown" : "not shown") << ", " << rows << " rows in its lists, "
                           << stations << " stations in its history\n"
                           << m_first->Output();
        // The window as the steps' reader sees it, kept for review.
        if (const std::string dir = halvex::test::ArtefactDir(); !dir.empty() && !shot.isNull()) {
            std::error_code ignored;
            fs::create_directories(dir + "/screenshots", ignored);
            EXPECT_TRUE(shot.save(QString::fromStdString(dir + "/screenshots/zem_readme_steps.png"), "PNG"));
        }
        ::kill(*zem, SIGTERM);
    }

    // Quillon's report in root's folder gives every case passed.
    void ExpectEveryCasePassed() const
    {
        const std::string folder = RootsFolder();
        const std::optional<std::string> report =
            folder.empty() ? std::nullopt : FindIn(folder, "ZEMAutomationResult.html");
        const std::optional<sCounts> counts = report ? ReportCounts(ReadText(*report)) : std::nullopt;
        ASSERT_TRUE(counts.has_value()) << "no report of Quillon's in root's folder\n" << m_first->Output();
        EXPECT_GT(counts->passed, 0);
        EXPECT_EQ(counts->failed, 0);
        EXPECT_EQ(counts->untested, 0);
    }

    xcbtest::Connection m_x;
    TempFolder m_folder{"readme-steps"};
    const std::string m_sync = m_folder.Path() + "/sync";
    const std::vector<std::string> m_namespaces = {netns::NamespaceName("readme_zem"),
                                                   netns::NamespaceName("readme_plc")};
    // The first terminal's /tmp, as the test sees it.
    const std::string m_tmp = m_folder.Path() + "/tmp";
    const std::string m_unshare = ProgramAt({"/usr/bin/unshare", "/bin/unshare"});
    std::optional<CRunningProgram> m_first;
    std::optional<CRunningProgram> m_second;
};

TEST(ReadmeDemoStepsTextTest, NoStepNamesAFixedPathInTmpAndVestoryRunsFromRootsFolder)
{
    const std::vector<std::string> blocks = ReadmeBlocks(kStepsFrom, kStepsTo);
    ASSERT_GE(blocks.size(), 5u) << "the README has no steps after \"" << kStepsFrom << "\"";
    EXPECT_EQ(FixedPathsInTmp(blocks), std::vector<std::string>{});
    size_t vestory = 0;
    for (const std::string& block : blocks) {
        if (KindOf(block) == eStep::AccessPoint && block.find("Vestory") != std::string::npos) {
            ++vestory;
            EXPECT_TRUE(std::regex_search(block, std::regex(R"("\$d/([^"\s]*/)?Vestory")"))) << block;
        }
    }
    EXPECT_EQ(vestory, 1u);
}

// The block that adds the namespaces makes both or neither. Where one is
// there already (another run of the steps, or one not cleaned up), zem-demo
// or plc-demo, it stops with "File exists": it leaves no namespace of its
// own, which would block every retry, puts no veth pair into the other
// run's, and removes nothing of it (whose loopback, up, tells it from one
// made anew). Where neither is there, it makes both with their veth pairs.
TEST(ReadmeDemoNamespacesTest, TheBlockMakesBothOrNeitherAndLeavesAnotherRunsAlone)
{
    if (::geteuid() != 0 || netns::FindIp().empty()) {
        HALVEX_SKIP_OR_FAIL("the steps need root and the ip program for their network namespaces");
    }
    std::vector<std::string> adding;
    for (const std::string& block : ReadmeBlocks(kStepsFrom, kStepsTo)) {
        if (block.find("netns add") != std::string::npos) {
            adding.push_back(block);
        }
    }
    ASSERT_EQ(adding.size(), 1u) << "no block, or more than one, adds the namespaces";
    netns::RemoveStaleNamespaces();
    const std::string ip = netns::FindIp();
    const std::vector<std::string> names = {netns::NamespaceName("readme_taken_zem"),
                                            netns::NamespaceName("readme_taken_plc")};
    const struct {
        const char* what;
        bool another[2];  // another run's is there, for each name
    } kCases[] = {
        {"neither is there", {false, false}},
        {"another run's zem-demo is there", {true, false}},
        {"another run's plc-demo is there", {false, true}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        for (const std::string& ns : names) {
            netns::RunCommand({ip, "netns", "del", ns});  // one of a gone process with our pid
        }
        for (size_t n = 0; n < names.size(); ++n) {
            if (c.another[n]) {
                ASSERT_EQ(netns::RunCommand({ip, "netns", "add", names[n]}), 0);
                ASSERT_EQ(netns::RunCommand({ip, "-n", names[n], "link", "set", "lo", "up"}), 0);
            }
        }
        TempFolder tree("readme-netns");
        const sRunResult run =
            RunProgram({"/bin/bash", "-c", AsRootIn(tree.Path()) + WithNamespaces(adding[0], names)}, kStep);
        const std::string list = RunProgram({ip, "netns", "list"}, kStep).output;
        // Both are read before either goes: a namespace removed takes its
        // veth ends with it, and their peers in the other one soon after.
        std::vector<std::string> links;
        for (const std::string& ns : names) {
            links.push_back(RunProgram({ip, "-n", ns, "-o", "link", "show"}, kStep).output);
        }
        for (const std::string& ns : names) {
            netns::RunCommand({ip, "netns", "del", ns});
        }

        const bool free = !c.another[0] && !c.another[1];
        EXPECT_EQ(run.Succeeded(), free) << run.output;
        EXPECT_EQ(run.output.find("File exists") != std::string::npos, !free) << run.output;
        // Where one is taken it stops at that line, failing, even where it
        // has just removed its own zem-demo: no command runs after it (one
        // into a namespace not its own would add its error to the output).
        if (!free) {
            EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
        }
        const char* sides[] = {"zem", "plc"};
        for (size_t n = 0; n < names.size(); ++n) {
            SCOPED_TRACE(names[n] + " holds:\n" + links[n]);
            const bool first = links[n].find(std::string(sides[n]) + "0@") != std::string::npos;
            const bool second = links[n].find(std::string(sides[n]) + "1@") != std::string::npos;
            if (c.another[n]) {
                EXPECT_TRUE(std::regex_search(links[n], std::regex(R"(: lo: <[^>]*\bUP\b)")))
                    << "the other run's " << names[n] << " was removed";
                EXPECT_FALSE(first || second) << "the block put a veth pair into it";
            } else if (free) {
                EXPECT_TRUE(first && second) << "the block did not make it with its veth pairs";
            } else {
                EXPECT_EQ(list.find(names[n]), std::string::npos) << "the block left its own";
            }
        }
    }
}

TEST_F(ReadmeDemoStepsTest, RunAsWrittenZemShowsBothAdaptersQuillonPassesAndNothingIsLeft)
{
    const std::vector<std::string> blocks = ReadmeBlocks(kStepsFrom, kStepsTo);
    std::vector<eStep> kinds;
    std::vector<std::string> first;
    for (const std::string& block : blocks) {
        kinds.push_back(KindOf(block));
        if (kinds.back() == eStep::StartZem || kinds.back() == eStep::CleanUp || kinds.back() == eStep::Other) {
            first.push_back(block);
        }
    }
    ASSERT_EQ(std::count(kinds.begin(), kinds.end(), eStep::Adapters), 1) << "the README has no steps";
    ASSERT_EQ(std::count(kinds.begin(), kinds.end(), eStep::StartZem), 1);
    ASSERT_EQ(kinds.back(), eStep::CleanUp);
    const std::string marks = m_folder.Path() + "/marks";
    COtherUsersFolder other(m_tmp + "/" + kFixedName, marks);
    ASSERT_TRUE(other.Ok()) << "cannot make /tmp/" << kFixedName;
    const std::string tree = m_folder.Path() + "/checkout";
    ASSERT_TRUE(MakeCheckout(tree, blocks));
    StartFirstTerminal(first, tree);
    ASSERT_GT(m_first->Pid(), 0);

    size_t step = 0;
    for (size_t b = 0; b < blocks.size(); ++b) {
        SCOPED_TRACE(blocks[b]);
        switch (kinds[b]) {
        case eStep::Build:
        case eStep::AccessPoint:
            continue;
        case eStep::Adapters:
            m_second.emplace(std::vector<std::string>{"/bin/bash", "-c", Pasted(blocks[b], tree)}, Environment({}),
                             m_folder.Path() + "/second-terminal");
            ASSERT_TRUE(m_second->WaitFor("plcsim ready", kStep)) << m_second->Output();
            continue;
        case eStep::StartZem:
            Go(step);
            ExpectZemShowsBothAdapters();
            ASSERT_TRUE(WaitUntil([&] { return Done(step); }, kStep)) << m_first->Output();
            // What closing its window would have ended with it.
            EndProgramsIn(m_namespaces[0]);
            break;
        case eStep::CleanUp:
            ExpectEveryCasePassed();
            // plcsim ended by Ctrl+C in its terminal.
            ASSERT_TRUE(m_second.has_value());
            ::kill(-m_second->Pid(), SIGINT);
            EXPECT_EQ(m_second->Exit(kStep), 0) << m_second->Output();
            // Nothing else runs there, so the namespaces go with their names.
            for (const std::string& ns : m_namespaces) {
                EXPECT_TRUE(WaitUntil([&] { return ProcessesIn(ns).empty(); }, 10s)) << "programs run in " << ns;
                EndProgramsIn(ns);
            }
            [[fallthrough]];
        case eStep::Other:
            Go(step);
            EXPECT_TRUE(WaitUntil([&] { return Done(step) || m_first->Exit(0ms).has_value(); }, kLongStep));
            ASSERT_TRUE(Done(step)) << m_first->Output();
            break;
        }
        ++step;
    }
    EXPECT_EQ(m_first->Exit(kStep), 0) << m_first->Output();

    // Every command worked, ZEM's too: ended by SIGTERM, it ends as a closed window does.
    EXPECT_EQ(Failed(), "");
    const sRunResult list = RunProgram({netns::FindIp(), "netns", "list"}, kStep);
    for (const std::string& ns : m_namespaces) {
        EXPECT_EQ(list.output.find(ns), std::string::npos) << ns << " is left";
    }
    EXPECT_EQ(RootsFolders(m_tmp), std::set<std::string>{});
    EXPECT_TRUE(other.Unchanged()) << "/tmp/" << kFixedName << " was changed";
    EXPECT_FALSE(fs::exists(marks)) << ReadText(marks);
}

} // namespace
