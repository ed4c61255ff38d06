// scripts/run on a checkout of the user daemon's, with stand-ins for cmake
// (a build that makes the display check, Halvex and ZEM as small files) and
// for sudo (which runs the command as the user named) first in PATH, and the
// real give-rights: run through sudo, it builds as the user who called sudo,
// leaves nothing of root's in his checkout but the program given the rights
// (root's, in his private group, 0750), and his own rebuild works; without a
// display it ends after the display check, before the build and before
// asking sudo for anything, and names scripts/demo. With --group, the
// program goes to that group where it holds the caller, and ZEM gets the
// rest. A directory user, with no group of his own, pastes the one line his
// refusal ends in, as printed, and his own Halvex serves him; where a group
// of the name it makes is another's, the line stops before it adds him.

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "fixtures/FileBytes.h"
#include "fixtures/OverlaidEtc.h"
#include "fixtures/TempFolder.h"
#include "fixtures/TestEnv.h"
#include "fixtures/WaitUntil.h"
#include "fixtures/netns/FileCapabilities.h"
#include "platform/RunProgram.h"
#include "scripts/RightsHandOver.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kSource = HALVEX_SOURCE_DIR;
const std::string kBuiltHalvex = "built Halvex\n";

// sudo [-H] [-u USER] [--] COMMAND...: the command as USER (root by
// default) with his login groups and home; each call logged. Called by
// root, it keeps the SUDO_USER it was given. Called by a user (who holds
// the rights to change his user and groups, as the real one's setuid bit
// gives them), it names him in SUDO_USER and, as the real one, stays while
// the command runs, a process between his shell and the command: its real
// user he, its effective user root, in root's groups.
const char* const kSudo = R"SH(#!/bin/bash
echo "sudo $*" >>"$RUN_TEST_LOG"
user=root
while (($#)); do
  case $1 in
    -H) shift ;;
    -u) user=$2; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
home=$(getent passwd "$user" | cut -d: -f6)
command=(setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups env HOME="$home" "$@")
[[ $(id -u) -ne 0 ]] || exec "${command[@]}"
export SUDO_USER="$(id -un)"
exec setpriv --euid=0 --groups=0 -- /bin/bash -p -c '"$@"; exit "$?"' sudo "${command[@]}"
)SH";

// getent as beside a directory service at its defaults: the directory's
// users and group (dir1, dir2, domainusers, which the test's /etc holds so
// that every program finds them) are found by look-up and left out of every
// listing.
const char* const kDirectoryGetent = R"SH(#!/bin/bash
if (($# == 1)); then
  listing=$(/usr/bin/getent "$1") || exit
  printf '%s\n' "$listing" | awk -F: '$1 != "dir1" && $1 != "dir2" && $1 != "domainusers"'
  exit
fi
exec /usr/bin/getent "$@"
)SH";

// cmake -S TOP -B BUILD ... (configure) and cmake --build BUILD [-j N]
// [--target T]: writes what a build would, as whoever runs it (its cache
// naming the source it was configured from, as cmake's does); a program is
// made anew, as a linker does (the old file unlinked first), Halvex a copy
// of RUN_TEST_HALVEX where that is set. The check and ZEM note who ran
// them, the display variables they were given and their arguments; ZEM
// then runs RUN_TEST_SERVER_START, where set, on the Halvex beside it.
const char* const kCmake = R"SH(#!/bin/bash
set -eu
if [[ $1 == -S ]]; then
  mkdir -p "$4/bin"
  grep -q '^CMAKE_HOME_DIRECTORY:INTERNAL=' "$4/CMakeCache.txt" 2>/dev/null ||
    echo "CMAKE_HOME_DIRECTORY:INTERNAL=$2" >>"$4/CMakeCache.txt"
  echo "configured by $(id -un)" >>"$4/CMakeCache.txt"
  exit 0
fi
build=$2
target=all
shift 2
while (($#)); do
  case $1 in
    --target) target=$2; shift 2 ;;
    *) shift ;;
  esac
done
echo "$target by $(id -un)" >>"$build/.ninja_log"
program() {
  rm -f -- "$build/bin/$1"
  printf '%s' "$2" >"$build/bin/$1"
  chmod 0755 "$build/bin/$1"
}
program zem-display-check '#!/bin/sh
echo "check $(id -u)" $(env | grep -E "^(WAYLAND_)?DISPLAY=" | sort) "$*" >>"$(dirname "$0")/../ran"
if [ -z "$DISPLAY" ] && [ -z "$WAYLAND_DISPLAY" ]; then
  echo "ZEM needs a graphical display (the check stand-in)" >&2
  exit 1
fi
'
if [[ $target == all ]]; then
  program Halvex 'built Halvex
'
  if [[ -n ${RUN_TEST_HALVEX:-} ]]; then
    rm -f -- "$build/bin/Halvex"
    cp -- "$RUN_TEST_HALVEX" "$build/bin/Halvex"
  fi
  program ZEM '#!/bin/sh
echo "ZEM $(id -u)" $(env | grep -E "^(WAYLAND_)?DISPLAY=" | sort) "$*" >>"$(dirname "$0")/../ran"
if [ -n "$RUN_TEST_SERVER_START" ]; then
  "$RUN_TEST_SERVER_START" "$(dirname "$0")/Halvex" >>"$(dirname "$0")/../ran" 2>&1
fi
'
fi
)SH";

// Starts the Halvex $1 as a client does, with a runtime folder of its own
// (short, in /tmp: its pipe's path must fit a socket address), until it
// serves (its pipe is there; then ended) or ends by itself; says which,
// its exit code and what it said.
const char* const kServerStart = R"SH(#!/bin/bash
runtime=$(TMPDIR=/tmp mktemp -d) || exit 1
pipe=$runtime/halvex/DevSrvDefPipe
XDG_RUNTIME_DIR=$runtime "$1" 2>"$runtime/said" &
pid=$!
for ((i = 0; i < 6000; i++)); do
  [[ -S $pipe ]] || ! kill -0 "$pid" 2>/dev/null && break
  sleep 0.01
done
if [[ -S $pipe ]]; then
  echo "Halvex served"
  kill -TERM "$pid"
fi
wait "$pid"
echo "Halvex ended $?"
sed 's/^/Halvex said: /' "$runtime/said"
rm -rf -- "$runtime"
)SH";

bool WriteProgram(const std::string& path, const std::string& text, uid_t uid, gid_t gid)
{
    WriteBytes(path, {text.begin(), text.end()});
    return ::chown(path.c_str(), uid, gid) == 0 && ::chmod(path.c_str(), 0755) == 0;
}

std::string ReadText(const std::string& path)
{
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    return {bytes.begin(), bytes.end()};
}

// The real scripts/run, give-rights and path-judge in `checkout`'s scripts
// folder (with a set-up that installs nothing), the user's; the stand-in
// sudo and cmake in `fake`, root's.
bool MakeCheckoutAndStandIns(const std::string& checkout, const std::string& fake, uid_t uid, gid_t gid)
{
    for (const char* name : {"run", "give-rights", "path-judge"}) {
        const std::string text = ReadText(kSource + "/scripts/" + name);
        if (text.empty() || !WriteProgram(checkout + "/scripts/" + name, text, uid, gid)) {
            return false;
        }
    }
    return WriteProgram(checkout + "/scripts/setup", "#!/bin/sh\nexit 0\n", uid, gid) &&
           WriteProgram(fake + "/sudo", kSudo, 0, 0) && WriteProgram(fake + "/cmake", kCmake, 0, 0);
}

// Everything under `top` that is root's, relative to it.
std::vector<std::string> RootsEntries(const std::string& top)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) == 0 && st.st_uid == 0) {
            found.push_back(fs::relative(entry.path(), top).string());
        }
    }
    return found;
}

// A checkout of daemon's holding the real scripts/run and give-rights (and
// a set-up with nothing to install), the stand-ins in a folder of root's,
// and a log of the stand-in sudo's calls.
class RunScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0 || netns::Setcap().empty()) {
            HALVEX_SKIP_OR_FAIL("giving a file capabilities needs root and setcap");
        }
        if (const std::string mismatch = UsersMismatch(); !mismatch.empty()) {
            HALVEX_SKIP_OR_FAIL(mismatch);
        }
        ASSERT_TRUE(m_folder.Ok());
        const std::string& t = m_folder.Path();
        ASSERT_EQ(::chmod(t.c_str(), 0755), 0);
        m_checkout = t + "/checkout";
        m_fake = t + "/fake";
        m_log = t + "/log/calls";
        m_bin = m_checkout + "/build/release/bin";
        for (const auto& [path, uid] : {std::pair{m_checkout, kRightsUser}, {m_checkout + "/scripts", kRightsUser},
                                        {m_fake, uid_t{0}}, {t + "/log", uid_t{0}}}) {
            ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path;
            ASSERT_EQ(::chown(path.c_str(), uid, uid == 0 ? 0 : kRightsGroup), 0) << path;
        }
        // The stand-in sudo logs as the user too.
        ASSERT_EQ(::chmod((t + "/log").c_str(), 0777), 0);
        ASSERT_TRUE(MakeCheckoutAndStandIns(m_checkout, m_fake, kRightsUser, kRightsGroup));
    }

    // scripts/run with `arguments`, as root through sudo by daemon or as
    // daemon himself, with or without a display; under the umask `mask`
    // where given (else the test's own).
    sRunResult Run(bool throughSudo, bool display, const std::vector<std::string>& arguments,
                   const char* mask = nullptr) const
    {
        std::vector<std::string> argv;
        if (mask != nullptr) {
            argv = {"/bin/sh", "-c", std::string("umask ") + mask + " && exec \"$@\"", "sh"};
        }
        if (!throughSudo) {
            argv.insert(argv.end(), {"/usr/bin/setpriv", "--reuid=" + std::to_string(kRightsUser),
                                     "--regid=" + std::to_string(kRightsGroup), "--init-groups", "--"});
        }
        argv.push_back(m_checkout + "/scripts/run");
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return RunProgram(argv, 120s,   // a guard against a hang
                          {"PATH=" + m_fake + ":/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin",
                           "SUDO_USER=" + std::string(throughSudo ? netns::UserName(kRightsUser) : ""),
                           "HOME=" + std::string(throughSudo ? "/root" : "/usr/sbin"),
                           "DISPLAY=" + std::string(display ? ":97" : ""), "WAYLAND_DISPLAY=", "XAUTHORITY=",
                           "RUN_TEST_LOG=" + m_log});
    }

    std::string SudoCalls() const { return fs::exists(m_log) ? ReadText(m_log) : std::string(); }

    // What the run says first where its check of the tree takes long.
    std::string JudgingNotice() const
    {
        return "run: judging who can change each entry of " + m_checkout + " before anything of it runs as root\n";
    }

    TempFolder m_folder{"run-script", netns::FolderKeepingFileCapabilities()};
    std::string m_checkout;
    std::string m_fake;
    std::string m_log;
    std::string m_bin;
};

// Through sudo: built as the caller, his checkout his but for the program
// given the rights, the check and ZEM run as him with ZEM's arguments and
// his DISPLAY, not the empty WAYLAND_DISPLAY, and his own configure and
// rebuild afterwards work (the rebuild, his file in his folder, drops the
// rights).
TEST_F(RunScriptTest, ThroughSudoItBuildsAsTheCallerAndLeavesHisCheckoutHis)
{
    const sRunResult run = Run(true, true, {"--an-argument"});
    ASSERT_TRUE(run.Succeeded()) << run.output;
    const std::string group = netns::GroupName(kRightsGroup);
    EXPECT_NE(run.output.find("give-rights: " + m_bin + "/Halvex is root's, in group " + group + " (gid " +
                              std::to_string(kRightsGroup) + "), mode 0750"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("run: only members of " + group + " may use its rights"), std::string::npos)
        << run.output;

    EXPECT_EQ(RootsEntries(m_checkout), std::vector<std::string>{"build/release/bin/Halvex"});
    ExpectGivenTo(m_bin + "/Halvex", kRightsGroup, {kBuiltHalvex.begin(), kBuiltHalvex.end()});
    EXPECT_EQ(HandOverFoldersLeft(m_checkout), std::vector<std::string>{});
    const std::string uid = std::to_string(kRightsUser);
    EXPECT_EQ(ReadText(m_checkout + "/build/release/ran"),
              "check " + uid + " DISPLAY=:97 --an-argument\nZEM " + uid + " DISPLAY=:97 --an-argument\n");

    const std::vector<std::string> asUser = {"/usr/bin/setpriv", "--reuid=" + uid,
                                             "--regid=" + std::to_string(kRightsGroup), "--init-groups", "--"};
    const std::vector<std::string> env = {"PATH=" + m_fake + ":/usr/bin:/bin"};
    std::vector<std::string> configure = asUser;
    configure.insert(configure.end(), {m_fake + "/cmake", "-S", m_checkout, "-B", m_checkout + "/build/release"});
    const sRunResult configured = RunProgram(configure, 60s, env);
    EXPECT_TRUE(configured.Succeeded()) << configured.output;
    std::vector<std::string> build = asUser;
    build.insert(build.end(), {m_fake + "/cmake", "--build", m_checkout + "/build/release"});
    const sRunResult built = RunProgram(build, 60s, env);
    EXPECT_TRUE(built.Succeeded()) << built.output;
    EXPECT_EQ(RootsEntries(m_checkout), std::vector<std::string>{});
    EXPECT_FALSE(ReadFileCapabilities(m_bin + "/Halvex").has_value());
}

// Without a display, through sudo or by the user himself: it ends with 1
// after the check's own line, having said that it builds the check and
// built nothing else, handed the check no empty display variable and asked
// sudo for no rights, and names scripts/demo and, for a test bench, Quillon.
TEST_F(RunScriptTest, WithoutADisplayItEndsAfterTheCheckAndNamesTheDemo)
{
    for (const bool throughSudo : {true, false}) {
        SCOPED_TRACE(throughSudo ? "through sudo" : "as the user himself");
        std::error_code ignored;
        fs::remove_all(m_checkout + "/build", ignored);
        fs::remove(m_log, ignored);

        const sRunResult run = Run(throughSudo, false, {});
        EXPECT_EQ(run.status, eRunStatus::Exited);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        const size_t building = run.output.find("run: building ZEM's display check into " + m_checkout +
                                                "/build/release (about ");
        const size_t check = run.output.find("ZEM needs a graphical display (the check stand-in)\n");
        const size_t demo = run.output.find("scripts/demo");
        EXPECT_LT(building, check) << run.output;
        EXPECT_NE(check, std::string::npos) << run.output;
        EXPECT_NE(demo, std::string::npos) << run.output;
        EXPECT_LT(check, demo) << run.output;
        EXPECT_NE(run.output.find(m_bin + "/Quillon"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("test bench only"), std::string::npos) << run.output;

        EXPECT_FALSE(fs::exists(m_bin + "/Halvex"));
        EXPECT_FALSE(fs::exists(m_bin + "/ZEM"));
        EXPECT_EQ(ReadText(m_checkout + "/build/release/ran"), "check " + std::to_string(kRightsUser) + " \n");
        EXPECT_EQ(SudoCalls().find("give-rights"), std::string::npos) << SudoCalls();
        EXPECT_EQ(RootsEntries(m_checkout), std::vector<std::string>{});
    }
}

// With --group, through sudo: the program goes to that group where it holds
// the caller (his primary group here), and the check and ZEM get the
// arguments after it; a group without him finds his checkout his, and a
// build made under a umask of 002 finds it writable by his group, which
// the group form never takes as he: refused, and ZEM is not started. No
// group named, and root's group, which the rights' check refuses, end
// before the set-up runs as root and before anything is built.
TEST_F(RunScriptTest, WithAGroupItGivesTheProgramToThatGroupAndZemTheRest)
{
    const std::string uid = std::to_string(kRightsUser);
    const std::string own = netns::GroupName(kRightsGroup);
    ASSERT_TRUE(WriteProgram(m_checkout + "/scripts/setup", "#!/bin/sh\necho \"setup ran\" >>\"$RUN_TEST_LOG\"\n",
                             kRightsUser, kRightsGroup));
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        const char* mask;
        int exitCode;
        std::string said;   // a line it prints
        std::string ran;    // what the check and ZEM noted; empty: nothing built
    } kCases[] = {
        {"his primary group", {"--group", own, "--an-argument"}, "022", 0,
         "give-rights: " + m_bin + "/Halvex is root's, in group " + own + " (gid " + std::to_string(kRightsGroup) +
             "), mode 0750",
         "check " + uid + " DISPLAY=:97 --an-argument\nZEM " + uid + " DISPLAY=:97 --an-argument\n"},
        {"a group without him", {"--group", netns::GroupName(netns::kOrdinaryGroup), "-x"}, "022", 2,
         "give-rights: " + m_checkout + " can be changed by " + netns::UserName(kRightsUser) + " (its owner)\n",
         "check " + uid + " DISPLAY=:97 -x\n"},
        {"his primary group, built under umask 002", {"--group", own}, "002", 2,
         "give-rights: " + m_checkout + "/build can be changed by the members of group " + own +
             " (group-writable: close the whole tree, not each folder named)\n",
         "check " + uid + " DISPLAY=:97 \n"},
        {"no group named", {"--group"}, "022", 2, "usage: scripts/run [--group GROUP] [ZEM's arguments]\n", ""},
        {"root's group", {"--group", "root"}, "022", 2,
         "give-rights: root's group (root) is not a group of users who may use " + m_bin + "/Halvex", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        fs::remove_all(m_checkout + "/build", ignored);
        fs::remove(m_log, ignored);

        const sRunResult run = Run(true, true, c.arguments, c.mask);
        EXPECT_EQ(run.status, eRunStatus::Exited);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
        EXPECT_EQ(SudoCalls().find("setup ran") != std::string::npos, !c.ran.empty()) << SudoCalls();
        if (c.ran.empty()) {
            EXPECT_FALSE(fs::exists(m_checkout + "/build"));
            continue;
        }
        EXPECT_EQ(ReadText(m_checkout + "/build/release/ran"), c.ran);
        if (c.exitCode == 0) {
            ExpectGivenTo(m_bin + "/Halvex", kRightsGroup, {kBuiltHalvex.begin(), kBuiltHalvex.end()});
        } else {
            EXPECT_EQ(RootsEntries(m_checkout), std::vector<std::string>{});
        }
    }
}

// The build folder linked to a folder of his on a tmpfs mounted nosuid, as
// /dev/shm is (in a mount namespace of the test's own, so that nothing stays
// mounted however it ends), where the kernel ignores file capabilities:
// through sudo or run by him, it stops with give-rights' words, naming the
// mount point, before the set-up and the build, and asks sudo for nothing.
// The same tmpfs without nosuid gets through: built there, the rights
// given, ZEM started.
TEST_F(RunScriptTest, ABuildFolderOnAFileSystemMountedNosuidStopsItBeforeAnythingIsBuilt)
{
    const std::string& t = m_folder.Path();
    const std::string uid = std::to_string(kRightsUser);
    ASSERT_TRUE(WriteProgram(m_checkout + "/scripts/setup", "#!/bin/sh\necho \"setup ran\" >>\"$RUN_TEST_LOG\"\n",
                             kRightsUser, kRightsGroup));
    ASSERT_EQ(::mkdir((t + "/shm").c_str(), 0755), 0);
    ASSERT_EQ(::symlink((t + "/shm/b").c_str(), (m_checkout + "/build").c_str()), 0);
    ASSERT_EQ(::lchown((m_checkout + "/build").c_str(), kRightsUser, kRightsGroup), 0);
    // Mounts the tmpfs at {t}/shm with a folder of his in it, runs the rest,
    // then says its exit code, and what his folder there holds and the
    // check and ZEM noted.
    const std::string script = "t=$1 options=$2 owner=$3; shift 3\n"
                               "mount -t tmpfs -o \"$options,mode=0755\" tmpfs \"$t/shm\" || exit 99\n"
                               "mkdir -m 0755 \"$t/shm/b\" && chown \"$owner\" \"$t/shm/b\" || exit 99\n"
                               "\"$@\"\n"
                               "echo \"exit $?\"\n"
                               "echo \"left:\" $(ls -A \"$t/shm/b\")\n"
                               "cat \"$t/shm/b/release/ran\" 2>/dev/null || true\n";
    const std::string refusal =
        "give-rights: " + m_bin + "/Halvex is on the file system mounted at " + t + "/shm, which is mounted nosuid: "
        "the kernel ignores file capabilities there, so the rights would do nothing and none are given. Keep the "
        "build in a folder on a file system not mounted nosuid, such as one in your home (findmnt -no OPTIONS "
        "--target FOLDER shows the options of the file system FOLDER is on)\n";
    const std::string notice = JudgingNotice();
    const struct {
        const char* what;
        const char* options;
        bool throughSudo;
    } kCases[] = {
        {"mounted nosuid,nodev, through sudo", "nosuid,nodev", true},
        {"mounted nosuid,nodev, run by him", "nosuid,nodev", false},
        {"mounted nodev alone, through sudo", "nodev", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        fs::remove(m_log, ignored);
        std::vector<std::string> argv = {"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                                         script, "sh", t, c.options, uid + ":" + std::to_string(kRightsGroup)};
        if (!c.throughSudo) {
            argv.insert(argv.end(), {"/usr/bin/setpriv", "--reuid=" + uid, "--regid=" + std::to_string(kRightsGroup),
                                     "--init-groups", "--"});
        }
        argv.push_back(m_checkout + "/scripts/run");
        const sRunResult run =
            RunProgram(argv, 120s,   // a guard against a hang
                       {"PATH=" + m_fake + ":/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin",
                        "SUDO_USER=" + std::string(c.throughSudo ? netns::UserName(kRightsUser) : ""),
                        "HOME=" + std::string(c.throughSudo ? "/root" : "/usr/sbin"), "DISPLAY=:97",
                        "WAYLAND_DISPLAY=", "XAUTHORITY=", "RUN_TEST_LOG=" + m_log});
        if (run.exitCode == 99) {
            HALVEX_SKIP_OR_FAIL("needs a mount namespace of its own (unshare --mount) and a tmpfs in it: " + run.output);
        }
        EXPECT_TRUE(run.Succeeded()) << run.output;
        if (std::string(c.options).find("nosuid") != std::string::npos) {
            // A walk slowed by a busy machine first says what it is doing.
            std::string said = run.output;
            if (said.rfind(notice, 0) == 0) {
                said.erase(0, notice.size());
            }
            EXPECT_EQ(said, refusal + "exit 2\nleft:\n");
            EXPECT_EQ(SudoCalls(), "");
            continue;
        }
        EXPECT_NE(run.output.find("give-rights: " + t + "/shm/b/release/bin/Halvex is root's, in group " +
                                  netns::GroupName(kRightsGroup)),
                  std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("\nexit 0\nleft: release\ncheck " + uid + " DISPLAY=:97 \nZEM " + uid +
                                  " DISPLAY=:97 \n"),
                  std::string::npos)
            << run.output;
        EXPECT_NE(SudoCalls().find("setup ran"), std::string::npos) << SudoCalls();
    }
}

// The words of a refused checkout that lead to its command (what it says
// the command does, and when the next run passes), and the command, as
// typed; all empty where there is none.
struct sClosing
{
    std::string does;
    std::string command;
    std::string again;
};

sClosing ClosingWords(const std::string& words)
{
    static const std::regex kLines(
        "\nOnly where you know nobody used that access: this command, as it stands, ([^\n]*); (then run it "
        "again[^\n]*):\n([^\n]*)\n");
    std::smatch match;
    if (!std::regex_search(words, match, kLines)) {
        return {};
    }
    return {match[1], match[3], match[2]};
}

// The line every refusal of an open checkout gives first after what it names.
const std::string kNewClone =
    "\nThe safe way is a new clone, from where you cloned it, into a folder that only you and root can change: what "
    "others could change they may have changed already, and git shows neither the build output nor what .git itself "
    "holds (its config and its hooks, which git runs).\n";

// The line a refusal gives where an ACL names another user or group.
const std::string kLetOthersUseIt =
    "\nTo let another user use the suite, let him make a clone of his own, or install root's copy for him (README: "
    "\"A copy for other users\"): a tree you share with him is one he can change under you.\n";

// The ACL entries under `top` that name the user `uid` or the group of that
// number, as getfacl reads them: empty where there are none.
std::string AclEntriesNaming(const std::string& top, unsigned id)
{
    const sRunResult acls = RunProgram({"/usr/bin/getfacl", "-R", "-P", "-n", "-p", "-c", "--", top}, 60s);
    std::string named;
    std::istringstream lines(acls.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(":" + std::to_string(id) + ":") != std::string::npos) {
            named += line + "\n";
        }
    }
    return named;
}

// One way of opening a checkout of daemon's, built once and closed, and
// what its refusal says: a test of its own (RunScriptOpenCheckoutTest).
struct sOpenCase
{
    const char* name;                // the test's name
    const char* what;
    std::string open;                // run as root before it: how the checkout is opened
    bool throughSudo;
    bool refused;
    std::vector<std::string> said;   // lines of its words before the new clone, each said once
    std::string does;                // what it says its command does
    std::string command;             // empty: none is given
    bool sharing = false;            // it says how to let another user use the suite
    std::string then = "";           // run as him once the next run passed; the run after it passes too
    std::vector<std::string> links = {};   // the links it names to remove; where there is no command, removed
    std::string closed = "";         // a folder the command leaves in place, with no ACL, closed to groups and others
    std::vector<std::string> after = {};   // lines said once after the new clone, before the command
    std::string aclLeft = "";        // ACL entries naming the other user that stay under the test's folder
    std::vector<std::string> kept = {};    // entries the command leaves where they are (a link among them)
    std::vector<std::string> told = {};    // lines said once after the command
    std::vector<std::string> gone = {};    // entries the command removes
    std::string ownerStep = "";      // run as root once the command is typed: the next run is refused until then
    std::string again = "then run it again";   // when the command says the next run passes
};

// The ways of opening the checkout `checkout` in the test's folder `t`, as
// RunScriptTest makes them.
std::vector<sOpenCase> OpenCheckoutCases(const std::string& t, const std::string& checkout)
{
    const std::string shared = netns::GroupName(netns::kOrdinaryGroup);
    const std::string top = "'" + checkout + "'";
    const std::string user = std::to_string(kRightsUser);
    const std::string group = std::to_string(kRightsGroup);
    const std::string nobody = netns::UserName(netns::kOrdinaryUser);
    const std::string closes = "closes the whole tree to groups and other users (not only the entries named)";
    const std::string removesBuild = "removes the build output made while it was open (" + checkout + "/build)";
    const std::string rm = "rm -rf -- " + checkout + "/build && ";
    const std::string setfacl = "setfacl -R -P -b -- " + checkout + " && ";
    const std::string find = "find " + checkout + " ! -type l -perm /022 -exec chmod g-w,o-w -- '{}' +";
    const std::string sharedGroup = "chown -R " + user + ":" + shared + " " + top + " && chmod -R g+w " + top;
    // The build folder moved to a folder of his out of the checkout, and a
    // link to it in its place.
    const std::string scratch = t + "/scratch";
    const std::string linkedBuild = "mkdir '" + scratch + "' && mv " + top + "/build '" + scratch + "/b' && ln -s '" +
                                    scratch + "/b' " + top + "/build && chown -h " + user + ":" +
                                    std::to_string(kRightsGroup) + " '" + scratch + "' " + top + "/build";
    // What the command says it removes where the build folder is a link to
    // the folder `to`: the build output `outputs` there, and nothing else.
    const auto removesOutputIn = [&](const std::string& to, const std::string& outputs) {
        return "removes the build output made while it was open (" + outputs +
               ": the folders the scripts build in, in " + to + ", where the link " + checkout +
               "/build leads; nothing else of that folder is removed, and the link stays, so that the next build "
               "builds there again)";
    };
    const std::string removesLinkedBuild = removesOutputIn(scratch + "/b", scratch + "/b/release");
    const std::string rmLinked = "rm -rf -- " + scratch + "/b/release";
    // The program built while it was open, opened to all and written by
    // another user since.
    const auto opensHalvex = [&](const std::string& bin) {
        return "chmod 0666 '" + bin + "/Halvex' && setpriv --reuid=" + std::to_string(netns::kOrdinaryUser) +
               " --regid=" + std::to_string(netns::kOrdinaryGroup) +
               " --clear-groups -- sh -c 'echo theirs >>\"$0\"' '" + bin + "/Halvex'";
    };
    const std::string halvexOpen = "/release/bin/Halvex can be changed by every user (writable by all)\n";
    // A folder of his holding more than the build output: a file and a
    // folder of his own beside it.
    const auto addsHisOwn = [&](const std::string& folder) {
        return "touch '" + folder + "/thesis.tex' && mkdir '" + folder + "/clone' && touch '" + folder +
               "/clone/README' && chown -h " + user + ":" + std::to_string(kRightsGroup) + " '" + folder +
               "/thesis.tex' '" + folder + "/clone' '" + folder + "/clone/README'";
    };
    const std::string defaultNobody = " (through its default ACL: what is made in it later is theirs to change)\n";
    // A scratch area of root's (an administrator's /scratch/$USER) holding
    // a folder of his: the build folder moved there, linked.
    const std::string area = t + "/area";
    return {
        {"WritableByASharedGroupThroughSudo", "writable by a shared group, through sudo", sharedGroup, true, true,
         {"  " + checkout + " can be changed by the members of group " + shared + " (group-writable)\n"},
         removesBuild + " and " + closes, rm + find},
        {"WritableByASharedGroupByHimself", "writable by a shared group, by himself", sharedGroup, false, true,
         {"  " + checkout + " can be changed by the members of group " + shared + " (group-writable)\n"},
         removesBuild + " and " + closes, rm + find},
        {"ClosedOnlyAlongThePathToTheProgram", "closed only along the path to the program",
         "chgrp " + shared + " " + top + "/scripts " + top + "/scripts/setup && chmod g+w " + top + "/scripts " +
             top + "/scripts/setup",
         true, true,
         {"  " + checkout + "/scripts can be changed by the members of group " + shared + " (group-writable)\n"},
         removesBuild + " and " + closes, rm + find},
        {"DefaultAclNamingAnotherUser", "a folder's default ACL naming another user",
         "setfacl -m d:u:" + nobody + ":rwx " + top + "/scripts", true, true,
         {"  " + checkout + "/scripts can be changed by user " + nobody + defaultNobody},
         removesBuild + ", removes every ACL in the tree and " + closes, rm + setfacl + find, true},
        {"DefaultAclGivingItsSharedGroupWrite", "a folder's default ACL giving its own group, a shared one, write",
         "chgrp " + shared + " " + top + "/scripts && setfacl -m d:g::rwx " + top + "/scripts", true, true,
         {"  " + checkout + "/scripts can be changed by the members of group " + shared + defaultNobody},
         removesBuild + ", removes every ACL in the tree and " + closes, rm + setfacl + find},
        {"DefaultAclGivingEveryUserWrite", "a folder's default ACL giving every user write",
         "setfacl -m d:o::rwx " + top + "/scripts", true, true,
         {"  " + checkout + "/scripts can be changed by every user" + defaultNobody},
         removesBuild + ", removes every ACL in the tree and " + closes, rm + setfacl + find},
        {"AccessAclOpenThroughItsMaskButNotItsDefaultMask",
         "an access ACL letting another user write through its mask, whose default mask would not",
         "setfacl -m u:" + nobody + ":rwx,m::rwx,d:m::r-x " + top + "/scripts", true, true,
         {"  " + checkout + "/scripts can be changed by user " + nobody + " (through its access ACL)\n"},
         removesBuild + ", removes every ACL in the tree and " + closes, rm + setfacl + find, true},
        {"AclGroupEntryLettingASharedGroupWrite",
         "an ACL whose group entry lets its own group, a shared one, write, and no named entry",
         "chgrp " + shared + " " + top + "/scripts/setup && setfacl -m u:" + nobody + ":r,g::rwx " + top +
             "/scripts/setup",
         true, true,
         {"  " + checkout + "/scripts/setup can be changed by the members of group " + shared +
          " (group-writable)\n"},
         removesBuild + ", removes every ACL in the tree and " + closes, rm + setfacl + find},
        {"BuildFolderHisFolderAboveAndAnAccessAclOpen",
         "the build folder writable by a shared group, his folder above the top open to all, and an access ACL "
         "letting another user write",
         "chown " + user + " '" + t + "' && chmod 0777 '" + t + "' && chgrp " + shared + " " + top +
             "/build && chmod g+w " + top + "/build && setfacl -m u:" + nobody + ":rw " + top + "/scripts/setup",
         true, true,
         {"  " + t + " can be changed by every user (writable by all)\n",
          "  " + checkout + "/build can be changed by the members of group " + shared + " (group-writable)\n",
          "  " + checkout + "/scripts/setup can be changed by user " + nobody + " (through its access ACL)\n"},
         "closes your folders above it, " + removesBuild + ", removes every ACL in the tree and " + closes,
         "chmod g-w,o-w -- " + t + " && " + rm + setfacl + find, true},
        {"RootsFolderInTheBuildFolder",
         "a folder of root's in the build folder, and the tree writable by a shared group",
         sharedGroup + " && mkdir -p " + top + "/build/test/CMakeFiles && touch " + top +
             "/build/test/CMakeFiles/rules.ninja",
         true, true,
         {"  " + checkout + " can be changed by the members of group " + shared + " (group-writable)\n"},
         removesBuild + " and " + closes, "sudo " + rm + find},
        {"AFileOfAnotherUsers", "a file of another user's in it",
         "touch " + top + "/scripts/theirs && chown nobody " + top + "/scripts/theirs", true, true,
         {"  " + checkout + "/scripts/theirs can be changed by nobody (its owner)\n"}, "", ""},
        {"BuildLinkedToHisFolderWithAnEntryWritableByAll",
         "the build folder linked to a folder of his out of it, an entry there writable by all",
         linkedBuild + " && chmod o+w '" + scratch + "/b/release/bin'", true, true,
         {"  " + scratch + "/b/release/bin (reached through the link " + checkout +
          "/build) can be changed by every user (writable by all)\n"},
         removesLinkedBuild, rmLinked, false, "", {}, "", {}, "", {checkout + "/build", scratch + "/b"}},
        {"BuildLinkedToHisFolderWithAnAcl",
         "the build folder linked to a folder of his out of it, an ACL there letting another user write",
         linkedBuild + " && setfacl -m u:" + nobody + ":rw '" + scratch + "/b/release/CMakeCache.txt'", false, true,
         {"  " + scratch + "/b/release/CMakeCache.txt (reached through the link " + checkout +
          "/build) can be changed by user " + nobody + " (through its access ACL)\n"},
         removesLinkedBuild, rmLinked, true, "", {}, "", {}, "", {checkout + "/build", scratch + "/b"}},
        {"HisLinkedFolderOpenWithLinksBackAndFurtherOut",
         "a folder of his linked from it, writable by all and with a default ACL naming another user in it, where "
         "links lead back to the top and further out",
         "mkdir -p '" + scratch + "/d/sub' '" + scratch + "/e' && ln -s '" + scratch + "/d' " + top +
             "/data && ln -s " + top + " '" + scratch + "/d/sub/back' && ln -s ../../e '" + scratch +
             "/d/sub/out' && chown -hR " + user + " '" + scratch + "' " + top + "/data && setfacl -m d:u:" + nobody +
             ":rwx '" + scratch + "/d/sub' && chmod o+w '" + scratch + "/d/sub'",
         true, true,
         {"  " + scratch + "/d/sub (reached through the link " + checkout +
          "/data) can be changed by every user (writable by all)\n"},
         removesBuild + ", removes every ACL in " + scratch + "/d and closes " + scratch +
             "/d to groups and other users",
         rm + "setfacl -R -P -b -- " + scratch + "/d && find " + scratch +
             "/d ! -type l -perm /022 -exec chmod g-w,o-w -- '{}' +",
         true},
        {"RootsLinkedFolderWritableByAllHoldingAnotherUsersFile",
         "a folder of root's writable by all, holding a file of another user's, linked from it",
         "mkdir -m 0777 '" + t + "/theirs' && touch '" + t + "/theirs/file' && chown " + nobody + " '" + t +
             "/theirs/file' && ln -s '" + t + "/theirs' " + top + "/data && chown -h " + user + " " + top + "/data",
         true, true,
         {"  " + t + "/theirs (reached through the link " + checkout +
              "/data) can be changed by every user (writable by all)\n",
          "  " + t + "/theirs/file (reached through the link " + checkout + "/data) can be changed by " + nobody +
              " (its owner)\n"},
         "", "", false, "", {checkout + "/data"}},
        {"LinkBackThroughAnotherUsersLink",
         "a link that leads back into it through another user's link in a folder all may write",
         "mkdir -m 1777 '" + t + "/public' && ln -s " + top + "/scripts '" + t + "/public/theirs' && chown -h " +
             nobody + " '" + t + "/public/theirs' && ln -s '" + t + "/public/theirs' " + top + "/data && chown -h " +
             user + " " + top + "/data",
         true, true,
         {"  " + checkout + "/data can be changed by whoever can change where it leads, out of the checkout (" + t +
          "/public/theirs can be changed by " + nobody + " (its owner, in a folder all users may write))\n"},
         "", "", false, "", {checkout + "/data"}},
        {"LinkToTheFolderThatHoldsIt", "a link to the folder that holds the checkout",
         "ln -s ../.. " + top + "/scripts/up && chown -h " + user + " " + top + "/scripts/up", true, true,
         {"  " + checkout + "/scripts/up leads to " + t +
          ", a folder that holds the checkout itself (a link to it is never followed)\n"},
         "", "", false, "", {checkout + "/scripts/up"}},
        {"HisFolderAboveSharedByAclTheCheckoutMadeInItAfter",
         "his folder above the top shared with another user by ACL, the checkout made in it after",
         "chown " + user + " '" + t + "' && setfacl -m u:" + nobody + ":rwx,d:u:" + nobody + ":rwx '" + t +
             "' && setfacl -R -m u:" + nobody + ":rwx " + top + " && find " + top + " -type d -exec setfacl -m d:u:" +
             nobody + ":rwx '{}' +",
         true, true,
         {"  " + t + " can be changed by user " + nobody + " (through its access ACL); its default ACL gives user " +
          nobody + " write on what is made in it later (a new clone too)\n"},
         "removes the ACL of " + t + ", closes your folders above it, " + removesBuild +
             ", removes every ACL in the tree and " + closes,
         "setfacl -b -- " + t + " && chmod g-w,o-w -- " + t + " && " + rm + setfacl + find, true,
         "mkdir '" + t + "/clone' && cp -r " + top + "/scripts '" + t + "/clone/' && rm -rf " + top + " && mv '" + t +
             "/clone' " + top},
        {"HisFolderAboveWithADefaultAclAlone",
         "his folder above the top with a default ACL alone naming another user",
         "chown " + user + " '" + t + "' && setfacl -m d:u:" + nobody + ":rwx '" + t + "'", false, true,
         {"  " + t + " has a default ACL that gives user " + nobody +
          " write on what is made in it later (a new clone too)\n"},
         "removes the ACL of " + t + ", closes your folders above it and " + removesBuild,
         "setfacl -b -- " + t + " && chmod g-w,o-w -- " + t + " && rm -rf -- " + checkout + "/build", true},
        {"PassesAnAccessAclWhoseMaskKeepsWriteOut", "an access ACL naming another user, whose write its mask keeps out",
         "setfacl -m u:" + nobody + ":rwx,m::r-x " + top + "/scripts", true, false, {}, "", ""},
        {"PassesWritableByHisPrivateGroup", "writable by his private group (a umask of 002)",
         "chmod -R g+w " + top, true, false, {}, "", ""},
        {"PassesWritableByHisPrivateGroupWithAclsNamingRoot",
         "writable by his private group (a umask of 002), with ACLs naming root",
         "chmod -R g+w " + top + " && setfacl -R -m u:root:rwx " + top, true, false, {}, "", ""},
        {"PassesBuildLinkedToAClosedFolderOfHis", "the build folder linked to a closed folder of his out of it",
         linkedBuild, true, false, {}, "", ""},
        {"PassesClosedToAll", "closed to all (a umask of 022)", "true", true, false, {}, "", ""},
        {"PassesAclsNamingOnlyHimRootAndHisPrivateGroup",
         "ACLs naming only him, root and his private group, on entries of a shared group",
         "chgrp -R " + shared + " " + top + " && setfacl -R -m u:" + user + ":rwx,u:root:rwx,g:" + user +
             ":rwx,d:u:" + user + ":rwx,d:u:root:rwx,d:g:" + user + ":rwx " + top,
         true, false, {}, "", ""},
        // A folder of root's is not his to close: its link is to be removed.
        {"RootsLinkedFolderWritableByAGroup",
         "a folder of root's out of it, writable by a shared group and holding nothing of another user's, linked "
         "from it",
         "mkdir '" + t + "/common' && touch '" + t + "/common/file' && chgrp " + shared + " '" + t +
             "/common' && chmod 0775 '" + t + "/common' && ln -s '" + t + "/common' " + top + "/data && chown -h " +
             user + " " + top + "/data",
         true, true,
         {"  " + t + "/common (reached through the link " + checkout +
          "/data) can be changed by the members of group " + shared + " (group-writable)\n"},
         "", "", false, "", {checkout + "/data"}},
        {"BuildLinkedToAFolderOfRootsWritableByAll",
         "the build folder moved to a folder of root's out of it, writable by all, and linked",
         "mv " + top + "/build '" + t + "/rootb' && chown root:root '" + t + "/rootb' && chmod 0777 '" + t +
             "/rootb' && ln -s '" + t + "/rootb' " + top + "/build && chown -h " + user + " " + top + "/build",
         true, true,
         {"  " + t + "/rootb (reached through the link " + checkout +
          "/build) can be changed by every user (writable by all)\n"},
         "", "", false, "", {checkout + "/build"}},
        // Only root may remove the ACL of root's file, open or not.
        {"RootsFileThatInheritedADefaultAcl",
         "a file of root's that inherited a folder's default ACL naming another user (root's git pull there), its "
         "write since closed by a chmod",
         "setfacl -m d:u:" + nobody + ":rwx " + top + "/scripts && touch " + top + "/scripts/pulled && chmod go-w " +
             top + "/scripts/pulled",
         true, true, {"  " + checkout + "/scripts can be changed by user " + nobody + defaultNobody},
         removesBuild + ", removes every ACL in the tree and " + closes, rm + "sudo " + setfacl + "sudo " + find,
         true},
        // Only root may close root's file.
        {"RootsFileWritableByASharedGroup", "a file of root's in it, writable by a shared group",
         "touch " + top + "/scripts/pulled && chgrp " + shared + " " + top + "/scripts/pulled && chmod g+w " + top +
             "/scripts/pulled",
         true, true,
         {"  " + checkout + "/scripts/pulled can be changed by the members of group " + shared + " (group-writable)\n"},
         removesBuild + " and " + closes, rm + "sudo " + find},
        // Each folder is walked once, however many links lead to it; a link
        // to the folder it stands in is no finding.
        {"TwoLinksToOneFolderAndALinkThereToItself",
         "two links to one folder of his out of it, an entry there writable by all, and a link in that folder to "
         "itself",
         "mkdir -p '" + scratch + "/d/sub' && ln -s '" + scratch + "/d' " + top + "/data && ln -s '" + scratch +
             "/d' " + top + "/scripts/data && ln -s '" + scratch + "/d' '" + scratch + "/d/self' && chown -hR " +
             user + " '" + scratch + "' " + top + "/data " + top + "/scripts/data && chmod o+w '" + scratch +
             "/d/sub'",
         true, true,
         // Reached through either link, as the walk finds them.
         {"  " + scratch + "/d/sub (reached through the link " + checkout + "/",
          ") can be changed by every user (writable by all)\n"},
         removesBuild + " and closes " + scratch + "/d to groups and other users",
         rm + "find " + scratch + "/d ! -type l -perm /022 -exec chmod g-w,o-w -- '{}' +"},
        // His folder in a folder of root's: the build output goes, the rest
        // of it is closed (a dot-file of his stays).
        {"BuildLinkedToHisFolderInAFolderOfRoots",
         "the build folder linked to a folder of his in a scratch area of root's, an entry there writable by all and "
         "a default ACL naming another user on it",
         "mkdir '" + area + "' && mv " + top + "/build '" + area + "/b' && ln -s '" + area + "/b' " + top +
             "/build && chown -h " + user + " " + top + "/build && touch '" + area + "/b/.lock' && chown " + user +
             " '" + area + "/b/.lock' && chmod o+w '" + area + "/b/release/bin' && setfacl -m d:u:" + nobody +
             ":rwx '" + area + "/b'",
         true, true,
         {"  " + area + "/b (reached through the link " + checkout + "/build) can be changed by user " + nobody +
              defaultNobody,
          "  " + area + "/b/release/bin (reached through the link " + checkout +
              "/build) can be changed by every user (writable by all)\n"},
         removesOutputIn(area + "/b", area + "/b/release") + ", removes every ACL in " + area + "/b and closes " +
             area + "/b to groups and other users",
         "rm -rf -- " + area + "/b/release && setfacl -R -P -b -- " + area + "/b && find " + area +
             "/b ! -type l -perm /022 -exec chmod g-w,o-w -- '{}' +",
         true, "", {}, area + "/b", {}, "", {checkout + "/build", area + "/b/.lock"}},
        // After sudo scripts/test a folder of root's stands in the build
        // output: only root can remove it.
        {"BuildLinkedToHisFolderInAFolderOfRootsHoldingAFolderOfRoots",
         "the build folder linked to a folder of his in a scratch area of root's, a folder of root's in its build "
         "output and an entry there writable by all",
         "mkdir '" + area + "' && mv " + top + "/build '" + area + "/b' && ln -s '" + area + "/b' " + top +
             "/build && chown -h " + user + " " + top + "/build && mkdir -p '" + area +
             "/b/test/CMakeFiles' && touch '" + area + "/b/test/CMakeFiles/rules.ninja' && echo "
             "CMAKE_HOME_DIRECTORY:INTERNAL=" + top + " >'" + area + "/b/test/CMakeCache.txt' && chmod o+w '" + area +
             "/b/release/bin'",
         true, true,
         {"  " + area + "/b/release/bin (reached through the link " + checkout +
          "/build) can be changed by every user (writable by all)\n"},
         removesOutputIn(area + "/b", area + "/b/release, " + area + "/b/test"),
         "sudo rm -rf -- " + area + "/b/release " + area + "/b/test", false, "", {}, "", {}, "",
         {checkout + "/build", area + "/b"}},
        // His scratch folder holds his own files beside the build output:
        // they stay, in a folder of root's and in a sticky one all may write.
        {"BuildLinkedToHisFolderHoldingHisOwnFilesBesideTheBuildOutput",
         "the build folder linked to a folder of his that holds a file and a folder of his own besides the build "
         "output, an entry of the build output writable by all",
         "mv " + top + "/build '" + scratch + "' && ln -s '" + scratch + "' " + top + "/build && chown -h " + user +
             " " + top + "/build && " + addsHisOwn(scratch) + " && chmod o+w '" + scratch + "/release/bin'",
         true, true,
         {"  " + scratch + "/release/bin (reached through the link " + checkout +
          "/build) can be changed by every user (writable by all)\n"},
         removesOutputIn(scratch, scratch + "/release"), "rm -rf -- " + scratch + "/release", false, "", {}, "", {},
         "", {checkout + "/build", scratch + "/thesis.tex", scratch + "/clone/README"}},
        {"BuildLinkedToHisFolderInAStickyAreaHoldingHisOwnFilesBesideTheBuildOutput",
         "the build folder linked to a folder of his in a scratch area of root's that all may write (sticky), holding "
         "a file and a folder of his own besides the build output, an entry of the build output writable by all",
         "mkdir -m 1777 '" + area + "' && mv " + top + "/build '" + area + "/u1' && ln -s '" + area + "/u1' " + top +
             "/build && chown -h " + user + " " + top + "/build && " + addsHisOwn(area + "/u1") + " && chmod o+w '" +
             area + "/u1/release/bin'",
         true, true,
         {"  " + area + "/u1/release/bin (reached through the link " + checkout +
          "/build) can be changed by every user (writable by all)\n"},
         removesOutputIn(area + "/u1", area + "/u1/release"), "rm -rf -- " + area + "/u1/release", false, "", {}, "",
         {}, "", {checkout + "/build", area + "/u1/thesis.tex", area + "/u1/clone/README"}},
        // The build output goes however the walks reach it: through another
        // link to the folder that holds it, or as a folder of the tree.
        {"BuildLinkedToAFolderInHisScratchFolderThatAnotherLinkLeadsTo",
         "a link to his scratch folder and the build folder linked to a folder in it, its program written by another "
         "user",
         "mkdir '" + scratch + "' && mv " + top + "/build '" + scratch + "/b' && ln -s '" + scratch + "' " + top +
             "/data && ln -s '" + scratch + "/b' " + top + "/build && chown -h " + user + " '" + scratch + "' " + top +
             "/data " + top + "/build && " + opensHalvex(scratch + "/b/release/bin"),
         true, true,
         // Reached through either link, as the walks find them.
         {"  " + scratch + "/b/release/bin/Halvex (reached through the link " + checkout + "/",
          ") can be changed by every user (writable by all)\n"},
         removesLinkedBuild, rmLinked, false, "", {}, "", {}, "", {checkout + "/build", checkout + "/data"}},
        {"BuildLinkedToAFolderInTheTree", "the build folder linked to a folder in the tree, its program written by "
         "another user",
         "mv " + top + "/build " + top + "/out && ln -s out " + top + "/build && chown -h " + user + " " + top +
             "/build && " + opensHalvex(checkout + "/out/release/bin"),
         true, true, {"  " + checkout + "/out" + halvexOpen},
         removesOutputIn(checkout + "/out", checkout + "/out/release"),
         "rm -rf -- " + checkout + "/out/release", false, "", {}, "", {}, "", {checkout + "/build", checkout + "/out"}},
        {"BuildLinkedByItsAbsolutePathToAFolderInTheTree",
         "the build folder linked by its absolute path to a folder in the tree, its program written by another user",
         "mv " + top + "/build " + top + "/out && ln -s " + top + "/out " + top + "/build && chown -h " + user + " " +
             top + "/build && " + opensHalvex(checkout + "/out/release/bin"),
         true, true, {"  " + checkout + "/out" + halvexOpen},
         removesOutputIn(checkout + "/out", checkout + "/out/release"),
         "rm -rf -- " + checkout + "/out/release", false, "", {}, "", {}, "", {checkout + "/build", checkout + "/out"}},
        // A project area of root's whose default ACL the checkout took: named,
        // as a new clone there would take it too, but not his to mend.
        {"RootsFolderAboveWithADefaultAclTheCheckoutMadeInItAfter",
         "a folder of root's above the top with a default ACL naming another user, the checkout made in it after",
         "setfacl -m d:u:" + nobody + ":rwx '" + t + "' && setfacl -R -m u:" + nobody + ":rwx " + top + " && find " +
             top + " -type d -exec setfacl -m d:u:" + nobody + ":rwx '{}' +",
         true, true,
         {"  " + checkout + " can be changed by user " + nobody +
          " (through its access and default ACLs: what is made in it later is theirs to change too)\n"},
         removesBuild + ", removes every ACL in the tree and " + closes, rm + setfacl + find, true, "", {}, "",
         {"\n" + t + " has a default ACL that gives user " + nobody +
          " write on what is made in it later (a new clone too), and it is not yours to mend: make the new clone in "
          "a folder of your own elsewhere, or ask its owner (root) to remove that ACL.\n"},
         "default:user:" + std::to_string(netns::kOrdinaryUser) + ":rwx\n"},
        // Root's project area letting another user write: named with its
        // owner, and no sharing line for an ACL he did not set.
        {"RootsFolderAboveWithAnAccessAclLettingAnotherUserWrite",
         "a folder of root's above the top with an access ACL letting another user write, and no default ACL",
         "setfacl -m u:" + nobody + ":rwx '" + t + "'", true, true,
         {"  " + t + " can be changed by user " + nobody + " (through its access ACL)\n"}, "", "", false, "", {}, "",
         {"\n" + t + " has an access ACL that gives user " + nobody +
          " write on it (to rename or replace what it holds, the checkout too), and it is not yours to mend: make the "
          "new clone in a folder of your own elsewhere, or ask its owner (root) to remove that ACL.\n"}},
        {"AccessAclNamingOnlyASharedGroup", "an access ACL naming only a shared group, letting it write",
         "setfacl -m g:" + shared + ":rwx " + top + "/scripts", true, true,
         {"  " + checkout + "/scripts can be changed by group " + shared + " (through its access ACL)\n"},
         removesBuild + ", removes every ACL in the tree and " + closes, rm + setfacl + find, true},
        // Only what this checkout's build made goes: folders of those names
        // of his own, or another checkout's build, are judged as any of his.
        {"BuildLinkedToHisFolderHoldingFoldersOfHisOwnOfTheBuildOutputsNames",
         "the build folder linked straight to his scratch folder, which holds a file of his writable by all and "
         "folders of his own of the names the scripts build in: one never built, one another checkout's build",
         "mv " + top + "/build '" + scratch + "' && ln -s '" + scratch + "' " + top + "/build && chown -h " + user +
             " " + top + "/build && mkdir '" + scratch + "/test' '" + scratch + "/bench' && touch '" + scratch +
             "/test/results.txt' '" + scratch + "/bench/plan.txt' '" + scratch +
             "/thesis.tex' && echo 'CMAKE_HOME_DIRECTORY:INTERNAL=" + t + "/other' >'" + scratch +
             "/bench/CMakeCache.txt' && chown -R " + user + ":" + group + " '" + scratch + "' && chmod o+w '" +
             scratch + "/thesis.tex'",
         true, true,
         {"  " + scratch + "/thesis.tex (reached through the link " + checkout +
          "/build) can be changed by every user (writable by all)\n"},
         removesOutputIn(scratch, scratch + "/release") + " and closes " + scratch + " to groups and other users",
         "rm -rf -- " + scratch + "/release && find " + scratch + " ! -type l -perm /022 -exec chmod g-w,o-w -- '{}' +",
         false, "", {}, "", {}, "",
         {checkout + "/build", scratch + "/test/results.txt", scratch + "/bench/plan.txt",
          scratch + "/bench/CMakeCache.txt", scratch + "/thesis.tex"},
         {"\nIt keeps, as they are not known to be this checkout's build output, and judges as any folder of yours: " +
          scratch + "/test (it holds no CMakeCache.txt, so no build of this checkout is known there); " + scratch +
          "/bench (its CMakeCache.txt names " + t + "/other as the source it was configured from, not this "
          "checkout). Remove one yourself only where you know it holds nothing of yours but build output.\n"},
         {scratch + "/release"}},
        // Every folder the scripts and the README build in, where this
        // checkout's build configured it (by a path through a link too).
        {"BuildLinkedToHisFolderHoldingEveryBuildOfThisCheckout",
         "the build folder linked to a folder of his out of it, holding this checkout's builds in every folder the "
         "scripts build in, an entry of one writable by all",
         linkedBuild + " && ln -s " + top + " '" + t + "/via' && for b in test fuzz demo bench; do mkdir -p '" +
             scratch + "/b/'$b/bin && echo CMAKE_HOME_DIRECTORY:INTERNAL=" + top + " >'" + scratch +
             "/b/'$b/CMakeCache.txt; done && echo 'CMAKE_HOME_DIRECTORY:INTERNAL=" + t + "/via' >'" + scratch +
             "/b/demo/CMakeCache.txt' && chown -R " + user + ":" + group + " '" + scratch + "/b' && chmod o+w '" +
             scratch + "/b/bench/bin'",
         true, true,
         {"  " + scratch + "/b/bench/bin (reached through the link " + checkout +
          "/build) can be changed by every user (writable by all)\n"},
         removesOutputIn(scratch + "/b", scratch + "/b/release, " + scratch + "/b/test, " + scratch + "/b/fuzz, " +
                                             scratch + "/b/demo, " + scratch + "/b/bench"),
         "rm -rf -- " + scratch + "/b/release " + scratch + "/b/test " + scratch + "/b/fuzz " + scratch + "/b/demo " +
             scratch + "/b/bench",
         false, "", {}, "", {}, "", {checkout + "/build", scratch + "/b"}, {},
         {scratch + "/b/test", scratch + "/b/fuzz", scratch + "/b/demo", scratch + "/b/bench"}},
        // Nothing is removed by a way the check refused.
        {"BuildLinkedThroughALinkTheCheckRefuses",
         "the build folder linked to a link in the tree that leads to his folder in a folder of root's that a "
         "shared group may write",
         "mkdir -m 2775 '" + t + "/shared' && chgrp " + shared + " '" + t + "/shared' && mv " + top + "/build '" + t +
             "/shared/u1' && ln -s '" + t + "/shared/u1' " + top + "/out && ln -s out " + top + "/build && chown -h " +
             user + " " + top + "/out " + top + "/build",
         true, true,
         {"  " + checkout + "/out can be changed by whoever can change where it leads, out of the checkout (" + t +
          "/shared can be changed by the members of group " + shared +
          " (group-writable: close the whole tree, not each folder named))\n"},
         "", "", false, "", {checkout + "/out"}, "", {}, "", {t + "/shared/u1/release/bin/Halvex", checkout + "/build"}},
        // Another user's folder in the build output goes with it, through
        // sudo.
        {"AnotherUsersFolderInTheBuildOutput",
         "a folder of another user's in the build output, made where a shared group may write",
         "chgrp " + shared + " " + top + "/build/release/bin && chmod g+w " + top + "/build/release/bin && mkdir " +
             top + "/build/release/bin/plugins && touch " + top + "/build/release/bin/plugins/libq.so && chown -R " +
             nobody + " " + top + "/build/release/bin/plugins",
         false, true,
         {"  " + checkout + "/build/release/bin can be changed by the members of group " + shared +
              " (group-writable)\n",
          "  " + checkout + "/build/release/bin/plugins can be changed by " + nobody + " (its owner)\n"},
         removesBuild, "sudo rm -rf -- " + checkout + "/build"},
        // A build folder linked before its first build: the way to the
        // folder not made yet is judged.
        {"PassesBuildLinkedToAFolderNotMadeYetInAClosedFolderOfHis",
         "the build folder linked, before its first build, to a folder not made yet in a closed folder of his",
         "rm -rf " + top + "/build && mkdir '" + scratch + "' && chown " + user + " '" + scratch + "' && ln -s '" +
             scratch + "/b' " + top + "/build && chown -h " + user + " " + top + "/build",
         true, false, {}, "", "", false, "", {}, "", {}, "", {scratch + "/b/release/bin/ZEM"}},
        {"BuildLinkedToAFolderNotMadeYetInAFolderOfRootsOpenToAll",
         "the build folder linked, before its first build, to a folder not made yet in a folder of root's that all "
         "may write",
         "rm -rf " + top + "/build && mkdir -m 0777 '" + t + "/open' && ln -s '" + t + "/open/b' " + top +
             "/build && chown -h " + user + " " + top + "/build",
         true, true,
         {"  " + checkout + "/build can be changed by whoever can change where it leads, out of the checkout (" + t +
          "/open can be changed by every user (writable by all))\n"},
         "", "", false, "", {checkout + "/build"}},
        // A sticky folder above: those who may write it cannot rename or
        // replace his entry there, however they may write.
        {"PassesStickyFolderOfRootsAboveWritableByASharedGroupThroughItsAcl",
         "a sticky folder of root's above the top, writable by a shared group through its access ACL",
         "chmod 1755 '" + t + "' && setfacl -m g:" + shared + ":rwx '" + t + "'", true, false, {}, "", ""},
        {"PassesStickyFolderOfRootsAboveWritableByASharedGroup",
         "a sticky folder of root's above the top, writable by a shared group through its group bits",
         "chgrp " + shared + " '" + t + "' && chmod 1775 '" + t + "'", true, false, {}, "", ""},
        {"FolderOfRootsAboveWritableByASharedGroupThroughItsAcl",
         "a folder of root's above the top, not sticky, writable by a shared group through its access ACL",
         "setfacl -m g:" + shared + ":rwx '" + t + "'", true, true,
         {"  " + t + " can be changed by group " + shared + " (through its access ACL)\n"}, "", "", false, "", {}, "",
         {"\n" + t + " has an access ACL that gives group " + shared +
          " write on it (to rename or replace what it holds, the checkout too), and it is not yours to mend: make the "
          "new clone in a folder of your own elsewhere, or ask its owner (root) to remove that ACL.\n"}},
        // The next run waits for root's step.
        {"RootsFolderAboveWithAnAccessAclAndTheTreeWritableByASharedGroup",
         "a folder of root's above the top with an access ACL letting another user write, and the tree writable by "
         "a shared group",
         "setfacl -m u:" + nobody + ":rwx '" + t + "' && " + sharedGroup, true, true,
         {"  " + t + " can be changed by user " + nobody + " (through its access ACL)\n",
          "  " + checkout + " can be changed by the members of group " + shared + " (group-writable)\n"},
         removesBuild + " and " + closes, rm + find, false, "", {}, "",
         {"\n" + t + " has an access ACL that gives user " + nobody +
          " write on it (to rename or replace what it holds, the checkout too), and it is not yours to mend: make the "
          "new clone in a folder of your own elsewhere, or ask its owner (root) to remove that ACL.\n"},
         "", {}, {}, {}, "setfacl -b '" + t + "'",
         "then run it again once root has removed the ACL of " + t + " (until then it is refused all the same)"},
        {"PassesRootsFolderAboveWithADefaultAclTheTreeClosed",
         "a folder of root's above the top with a default ACL naming another user, the tree closed",
         "setfacl -m d:u:" + nobody + ":rwx '" + t + "'", true, false, {}, "", ""},
    };
}

// Whether the folder `path` has neither an access nor a default ACL.
bool HasNoAcl(const std::string& path)
{
    for (const char* name : {"system.posix_acl_access", "system.posix_acl_default"}) {
        if (::getxattr(path.c_str(), name, nullptr, 0) >= 0 || errno != ENODATA) {
            return false;
        }
    }
    return true;
}

// Before root runs anything of the checkout (its set-up, give-rights) and
// before the program that gets the rights is built, the whole checkout is
// judged, through sudo and run by the user himself alike, the build folder
// among it, what its links lead to out of it, and the folders above it.
// Open to a group that holds others too (nogroup), or through an ACL,
// access or default, that names another user, a shared group or all, it is
// refused with exit code 2 before the set-up leaves its mark and before
// anything is built, naming what can be changed (each once), by whom and
// how many in all, the new clone first, how to let another user use the
// suite where an ACL of his names one (not for another's ACL above it), a
// folder of another's above it whose ACL lets others write (named with its
// owner: a new clone there would be as open), and the one command that
// closes it, saying what it does; typed as printed (sudo and all), it
// removes the build output (where the build folder is a link, to a folder
// out of the tree or in it, reached first through another link or not,
// only the folders the scripts build in where it leads: his own files
// there and the link stay; with sudo where a folder of root's is in it)
// and every ACL naming others, and lets the next run through. A
// checkout closed only along the path to the program is refused all the
// same, and another user's file, a folder of root's linked from it and a
// link to the folder that holds the checkout get no command: the links
// named, once removed, let the next run through. A folder of his above it,
// shared by ACL and the checkout made in it after, loses its ACL to the
// command, so that a new clone made in it passes too. His private group
// writing it (a umask of 002), with ACLs or without, a tree closed to all
// (022), a build folder linked to a closed folder of his, ACLs that name
// only him, root and his private group (on entries of a shared group whose
// group entry has no write), and a default ACL on root's folder above a
// closed tree are his.
class RunScriptOpenCheckoutTest : public RunScriptTest, public ::testing::WithParamInterface<size_t>
{
};

TEST_P(RunScriptOpenCheckoutTest, AnOpenCheckoutIsRefusedBeforeAnythingOfItRunsOrIsBuilt)
{
    const std::string& t = m_folder.Path();
    const sOpenCase c = OpenCheckoutCases(t, m_checkout).at(GetParam());
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteProgram(m_checkout + "/scripts/setup",
                             "#!/bin/sh\necho \"setup ran as $(id -un)\" >>\"$RUN_TEST_LOG\"\n", kRightsUser,
                             kRightsGroup));
    const std::string user = std::to_string(kRightsUser);
    // A command line as he types it; his sudo may become root (the real one
    // is setuid root).
    const auto typed = [&](const std::string& command) {
        return RunProgram({"/usr/bin/setpriv", "--reuid=" + user, "--regid=" + std::to_string(kRightsGroup),
                           "--init-groups", "--inh-caps=+setuid,+setgid", "--ambient-caps=+setuid,+setgid", "--",
                           "/bin/sh", "-c", command},
                          60s, {"PATH=" + m_fake + ":/usr/bin:/bin", "RUN_TEST_LOG=" + m_log});
    };

    // Built once, closed, so that a refusal shows it built nothing anew.
    ASSERT_TRUE(Run(true, true, {}).Succeeded());
    std::error_code ignored;
    fs::remove(m_log, ignored);
    ASSERT_TRUE(RunProgram({"/bin/sh", "-c", c.open}, 60s).Succeeded());
    // What was built, where the opening left it (moved, or gone).
    const std::string built = ReadText(m_checkout + "/build/release/.ninja_log");

    const sRunResult run = Run(c.throughSudo, true, {});
    EXPECT_EQ(run.status, eRunStatus::Exited);
    if (!c.refused) {
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(SudoCalls().find("setup ran as"), std::string::npos) << SudoCalls();
        for (const std::string& path : c.kept) {
            EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << "not there: " << path;
        }
        return;
    }
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("run: nothing was run or built: " + m_checkout +
                              " can be changed by users other than you and root"),
              std::string::npos)
        << run.output;
    const size_t clone = run.output.find(kNewClone);
    EXPECT_NE(clone, std::string::npos) << run.output;
    for (const std::string& line : c.said) {
        EXPECT_LT(run.output.find(line), clone) << run.output;
        EXPECT_EQ(run.output.find(line), run.output.rfind(line)) << "said twice: " << line << run.output;
    }
    for (const std::string& line : c.after) {
        EXPECT_NE(run.output.find(line), std::string::npos) << "not said: " << line << run.output;
        EXPECT_LT(clone, run.output.find(line)) << run.output;
        EXPECT_EQ(run.output.find(line), run.output.rfind(line)) << "said twice: " << line << run.output;
    }
    // A folder above that is not his is named only where one is.
    EXPECT_EQ(run.output.find("it is not yours to mend") != std::string::npos, !c.after.empty()) << run.output;
    EXPECT_EQ(run.output.find("git status"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("your umask"), std::string::npos) << run.output;   // none open to his own group
    const size_t sharing = run.output.find(kLetOthersUseIt);
    EXPECT_EQ(sharing != std::string::npos, c.sharing) << run.output;
    if (c.sharing) {
        EXPECT_LT(clone, sharing) << run.output;
    }
    EXPECT_EQ(SudoCalls(), "");
    EXPECT_EQ(ReadText(m_checkout + "/build/release/.ninja_log"), built);
    const sClosing closing = ClosingWords(run.output);
    EXPECT_EQ(closing.does, c.does) << run.output;
    EXPECT_EQ(closing.command, c.command) << run.output;
    EXPECT_EQ(closing.again, c.command.empty() ? "" : c.again) << run.output;
    for (const std::string& line : c.told) {
        EXPECT_NE(run.output.find(line), std::string::npos) << "not said: " << line << run.output;
        EXPECT_LT(run.output.find(closing.command), run.output.find(line)) << run.output;
        EXPECT_EQ(run.output.find(line), run.output.rfind(line)) << "said twice: " << line << run.output;
    }
    // What no command mends is said where, and only where, there is none
    // (another's folder above has its own words).
    EXPECT_EQ(run.output.find("\nNo chmod mends what is another user's") != std::string::npos,
              c.command.empty() && c.after.empty())
        << run.output;
    std::string links;
    for (const std::string& link : c.links) {
        links += (links.empty() ? "" : ", ") + link;
    }
    const std::string linksSaid = "\nThe links to remove (rm -- LINK removes the link alone, not what it leads to): ";
    EXPECT_EQ(run.output.find(linksSaid) != std::string::npos, !c.links.empty()) << run.output;
    if (!c.links.empty()) {
        EXPECT_NE(run.output.find(linksSaid + links + ".\n"), std::string::npos) << run.output;
    }
    if (c.command.empty()) {
        if (c.links.empty()) {
            return;
        }
        // Each link removed as the words say, the next run goes through;
        // nothing where they led is removed.
        for (const std::string& link : c.links) {
            const sRunResult removed = typed("rm -- '" + link + "'");
            EXPECT_TRUE(removed.Succeeded()) << removed.output;
        }
        const sRunResult again = Run(true, true, {});
        EXPECT_TRUE(again.Succeeded()) << again.output;
        for (const std::string& path : c.kept) {
            EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << "removed: " << path;
        }
        return;
    }
    // Typed by him as it stands, it removes the build output (where the
    // build folder is a link, the folders the scripts build in where it
    // leads, and nothing else) and every ACL naming others that is his to
    // remove, and lets the next run through.
    EXPECT_LT(clone, run.output.find(closing.command)) << run.output;
    const sRunResult done = typed(closing.command);
    EXPECT_TRUE(done.Succeeded()) << done.output;
    // The build folder goes, or where it is a link, what was built where
    // it leads; the link and all else there stay.
    EXPECT_FALSE(fs::exists(m_checkout + "/build/release"));
    EXPECT_TRUE(fs::is_symlink(m_checkout + "/build") || !fs::exists(m_checkout + "/build"));
    for (const std::string& path : c.kept) {
        EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << "removed: " << path;
    }
    for (const std::string& path : c.gone) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << "not removed: " << path;
    }
    if (!c.ownerStep.empty()) {
        // Refused until the owner of the folder above takes his step.
        const sRunResult waiting = Run(true, true, {});
        EXPECT_EQ(waiting.exitCode, 2) << waiting.output;
        ASSERT_TRUE(RunProgram({"/bin/sh", "-c", c.ownerStep}, 60s).Succeeded());
    }
    EXPECT_EQ(AclEntriesNaming(t, netns::kOrdinaryUser), c.aclLeft);
    if (!c.closed.empty()) {
        struct stat st {};
        ASSERT_EQ(::lstat(c.closed.c_str(), &st), 0) << c.closed;
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 022, 0u);
        EXPECT_TRUE(HasNoAcl(c.closed));
    }
    const sRunResult again = Run(true, true, {});
    EXPECT_TRUE(again.Succeeded()) << again.output;
    if (!c.then.empty()) {
        const sRunResult made = RunProgram({"/usr/bin/setpriv", "--reuid=" + user,
                                            "--regid=" + std::to_string(kRightsGroup), "--init-groups", "--",
                                            "/bin/sh", "-c", "umask 022 && " + c.then},
                                           60s);
        ASSERT_TRUE(made.Succeeded()) << made.output;
        const sRunResult anew = Run(true, true, {});
        EXPECT_TRUE(anew.Succeeded()) << anew.output;
    }
}

// The cases' names, made once: each case builds its own table with its own folders.
const std::vector<std::string>& OpenCheckoutCaseNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> made;
        for (const sOpenCase& c : OpenCheckoutCases("/t", "/t/checkout")) {
            made.emplace_back(c.name);
        }
        return made;
    }();
    return names;
}

INSTANTIATE_TEST_SUITE_P(, RunScriptOpenCheckoutTest, ::testing::Range(size_t{0}, OpenCheckoutCaseNames().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return OpenCheckoutCaseNames().at(info.param);
                         });

// A build folder linked, before its first build, to a folder not made yet
// in a sticky folder all may write (a /tmp): another user could make it
// first, as his, so nothing is run or built and he is told to make it
// himself, not to remove the link or clone again; made as printed, the
// next run builds there.
TEST_F(RunScriptTest, ABuildFolderLinkedToAFolderThatOthersMayMakeFirstIsToBeMadeFirst)
{
    const std::string& t = m_folder.Path();
    const std::string area = t + "/tmp";
    const std::string user = std::to_string(kRightsUser);
    ASSERT_TRUE(RunProgram({"/bin/sh", "-c",
                            "mkdir -m 1777 '" + area + "' && ln -s '" + area + "/b' '" + m_checkout +
                                "/build' && chown -h " + user + " '" + m_checkout + "/build'"},
                           60s)
                    .Succeeded());
    const std::string mkdir = "mkdir -p -- " + area + "/b";
    const sRunResult run = Run(true, true, {});
    EXPECT_EQ(run.exitCode, 2) << run.output;
    std::string said = run.output;
    if (said.rfind(JudgingNotice(), 0) == 0) {
        said.erase(0, JudgingNotice().size());
    }
    EXPECT_EQ(said, "run: nothing was run or built: " + m_checkout + "/build leads to " + area +
                        "/b, which is not there yet: there is no " + area + "/b, and every user may make it (" +
                        area + " is writable by all). Make that folder yourself first, so that it is yours, then run "
                        "it again:\n" +
                        mkdir + "\n");
    EXPECT_EQ(SudoCalls(), "");

    const sRunResult made =
        RunProgram({"/usr/bin/setpriv", "--reuid=" + user, "--regid=" + std::to_string(kRightsGroup), "--init-groups",
                    "--", "/bin/sh", "-c", mkdir},
                   60s);
    ASSERT_TRUE(made.Succeeded()) << made.output;
    const sRunResult again = Run(true, true, {});
    EXPECT_TRUE(again.Succeeded()) << again.output;
    EXPECT_TRUE(fs::exists(area + "/b/release/bin/ZEM"));
}

// Where getfacl is missing (on a fresh machine the judge runs before the
// set-up that installs it), or reads nothing of an entry that has an ACL,
// that entry is counted as open, saying so, with no command for it; where
// it is missing, the words name the package to install.
TEST_F(RunScriptTest, AnAclThatCannotBeReadIsOpen)
{
    const std::string tools = m_folder.Path() + "/tools";
    ASSERT_EQ(::mkdir(tools.c_str(), 0755), 0);
    for (const char* folder : {"/usr/bin", "/usr/sbin"}) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename();
            std::error_code ignored;
            if (name != "getfacl" && name != "setfacl") {
                fs::create_symlink(entry.path(), tools + "/" + name, ignored);
            }
        }
    }
    ASSERT_TRUE(RunProgram({"/usr/bin/setfacl", "-m", "d:u:" + netns::UserName(netns::kOrdinaryUser) + ":rwx",
                            m_checkout + "/scripts"},
                           60s)
                    .Succeeded());
    const std::string install =
        "\nAn ACL is read with getfacl, which is missing: install the package acl (apt-get install acl), then run it "
        "again.\n";
    const struct {
        const char* what;
        const char* getfacl;   // the stand-in in its place; none: missing
        std::string said;
        bool installSaid;
    } kCases[] = {
        {"getfacl missing", nullptr, "has an ACL, which getfacl (package acl) is needed to read", true},
        {"a getfacl that reads nothing", "#!/bin/sh\nexit 1\n", "has an ACL that getfacl could not read", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        fs::remove(tools + "/getfacl", ignored);
        if (c.getfacl != nullptr) {
            ASSERT_TRUE(WriteProgram(tools + "/getfacl", c.getfacl, 0, 0));
        }
        const sRunResult run =
            RunProgram({m_checkout + "/scripts/run"}, 120s,
                       {"PATH=" + m_fake + ":" + tools, "SUDO_USER=" + netns::UserName(kRightsUser), "HOME=/root",
                        "DISPLAY=:97", "RUN_TEST_LOG=" + m_log});
        EXPECT_EQ(run.status, eRunStatus::Exited);
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_NE(run.output.find("\n  " + m_checkout + "/scripts " + c.said + "\n"), std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find(install) != std::string::npos, c.installSaid) << run.output;
        EXPECT_EQ(ClosingWords(run.output).command, "") << run.output;
        EXPECT_EQ(SudoCalls(), "");
    }
}

// Where the check of the tree takes long (a stand-in find that goes on only
// once it has been said), the first line says what it is doing, before
// the refusal and never after it; where the walk ends before its timer of
// three seconds (a stand-in sleep that would last ten minutes), nothing is
// said of it and the timer is ended with it.
TEST_F(RunScriptTest, ALongCheckSaysFirstWhatItIsDoingAndAQuickOneSaysNothing)
{
    const std::string& t = m_folder.Path();
    const std::string standIns = t + "/stand-ins";
    const std::string errors = t + "/errors";
    const std::string timer = t + "/timer";
    ASSERT_EQ(::mkdir(standIns.c_str(), 0755), 0);
    ASSERT_EQ(::chown(m_checkout.c_str(), kRightsUser, netns::kOrdinaryGroup), 0);
    ASSERT_EQ(::chmod(m_checkout.c_str(), 0775), 0);
    const std::string notice = JudgingNotice();
    const std::string verdict = "run: nothing was run or built: " + m_checkout + " can be changed by";
    const struct {
        const char* what;
        const char* tool;
        const char* script;
        bool said;
    } kCases[] = {
        {"a walk that lasts until it has said so", "find",
         "#!/bin/sh\nfor i in $(seq 600); do grep -qF 'run: judging' \"$RUN_TEST_ERRORS\" && break; "
         "/usr/bin/sleep 0.1; done\nexec /usr/bin/find \"$@\"\n",
         true},
        {"a walk that ends before its timer", "sleep",
         "#!/bin/sh\necho $$ \"$@\" >\"$RUN_TEST_TIMER\"\nexec /usr/bin/sleep 600\n", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        fs::remove(standIns + "/find", ignored);
        fs::remove(standIns + "/sleep", ignored);
        fs::remove(timer, ignored);
        ASSERT_TRUE(WriteProgram(standIns + "/" + c.tool, c.script, 0, 0));

        const sRunResult run =
            RunProgram({"/bin/sh", "-c", "exec \"$@\" 2>\"$0\"", errors, m_checkout + "/scripts/run"}, 120s,
                       {"PATH=" + standIns + ":" + m_fake + ":/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin",
                        "SUDO_USER=" + netns::UserName(kRightsUser), "HOME=/root", "DISPLAY=:97",
                        "RUN_TEST_LOG=" + m_log, "RUN_TEST_ERRORS=" + errors, "RUN_TEST_TIMER=" + timer});
        EXPECT_EQ(run.status, eRunStatus::Exited);
        EXPECT_EQ(run.exitCode, 2) << run.output;
        const std::string said = ReadText(errors);
        if (c.said) {
            EXPECT_EQ(said.rfind(notice), 0u) << said;
            EXPECT_EQ(said.find(verdict), notice.size()) << said;
            continue;
        }
        EXPECT_EQ(said.find(verdict), 0u) << said;
        EXPECT_EQ(said.find("judging"), std::string::npos) << said;
        if (!fs::exists(timer)) {
            continue;   // ended before its sleep began
        }
        // Its timer: a few seconds.
        std::istringstream started(ReadText(timer));
        std::string pid;
        std::string seconds;
        started >> pid >> seconds;
        EXPECT_EQ(seconds, "3");
        const auto running = [&pid] {
            const std::string stat = ReadText("/proc/" + pid + "/stat");
            const size_t state = stat.rfind(')');
            return state != std::string::npos && state + 2 < stat.size() && stat[state + 2] != 'Z';
        };
        EXPECT_TRUE(WaitUntil([&] { return !running(); }, 60s)) << "the timer " << pid << " outlived the check";
        if (running()) {
            ::kill(::pid_t(std::stol(pid)), SIGKILL);
        }
    }
}

// A machine joined to a directory, as an /etc of the test's own shows it:
// its nsswitch.conf names sss beside the local files, and the directory's
// users dir1 and dir2, written into its passwd and group, share the
// primary group domainusers, which lists no member; the scripts' getent
// finds them by look-up and lists none of them, as sssd at its defaults.
// dir1 has a checkout of his own with the real scripts; the stand-in build
// puts the real Halvex in place, and the stand-in ZEM starts it. Each
// command runs through that /etc, in a network namespace of its own, where
// Halvex reaches nothing outside.
class RunScriptDirectoryUserTest : public ::testing::Test
{
protected:
    static constexpr uid_t kDir1 = 71001;
    static constexpr gid_t kDomainUsers = 71000;

    // A folder of the test's own whose files stand in for the machine's in
    // /etc (made in `t`); empty: the machine's own.
    virtual std::string MachineEtc(const std::string& /*t*/) { return {}; }

    void SetUp() override
    {
        if (::geteuid() != 0 || netns::Setcap().empty()) {
            HALVEX_SKIP_OR_FAIL("giving a file capabilities and an /etc of the test's own need root and setcap");
        }
        const std::string halvex = halvex::test::BinDir() + "/Halvex";
        if (halvex::test::BinDir().empty() || !fs::exists(halvex)) {
            HALVEX_SKIP_OR_FAIL("needs the built Halvex (HALVEX_BIN_DIR)");
        }
        ASSERT_TRUE(m_folder.Ok());
        const std::string& t = m_folder.Path();
        ASSERT_EQ(::chmod(t.c_str(), 0755), 0);
        const std::string machine = MachineEtc(t);
        ASSERT_FALSE(HasFatalFailure());
        m_etc.emplace(t, machine);
        ASSERT_TRUE(m_etc->Ok());
        ASSERT_TRUE(m_etc->Write("nsswitch.conf", "passwd: files sss\ngroup: files sss\nshadow: files\n"
                                                  "gshadow: files\nhosts: files\n"));
        ASSERT_TRUE(m_etc->Append("passwd", "dir1:x:71001:71000::" + t + "/dir1:/bin/sh\n"
                                            "dir2:x:71002:71000::" + t + "/dir2:/bin/sh\n"));
        ASSERT_TRUE(m_etc->Append("group", "domainusers:x:71000:\n"));
        if (const sRunResult probe = Run({"/bin/true"}, ""); !probe.Succeeded()) {
            HALVEX_SKIP_OR_FAIL("needs an /etc overlay and a network namespace of its own: " + probe.output);
        }

        m_checkout = t + "/dir1/zem";
        m_fake = t + "/fake";
        m_bin = m_checkout + "/build/release/bin";
        for (const auto& [path, uid] : {std::pair{t + "/dir1", kDir1}, {m_checkout, kDir1},
                                        {m_checkout + "/scripts", kDir1}, {m_fake, uid_t{0}},
                                        {t + "/log", uid_t{0}}}) {
            ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path;
            ASSERT_EQ(::chown(path.c_str(), uid, uid == 0 ? 0 : kDomainUsers), 0) << path;
        }
        ASSERT_EQ(::chmod((t + "/log").c_str(), 0777), 0);
        m_log = t + "/log/calls";
        ASSERT_TRUE(MakeCheckoutAndStandIns(m_checkout, m_fake, kDir1, kDomainUsers));
        ASSERT_TRUE(WriteProgram(m_fake + "/start-halvex", kServerStart, 0, 0));
        ASSERT_TRUE(WriteProgram(m_fake + "/getent", kDirectoryGetent, 0, 0));
        std::error_code error;
        fs::copy_file(halvex, m_fake + "/Halvex", error);
        ASSERT_FALSE(error) << error.message();
        ASSERT_EQ(::chmod((m_fake + "/Halvex").c_str(), 0755), 0);
    }

    // `argv` through the test's /etc, in a network namespace of its own.
    sRunResult Run(const std::vector<std::string>& argv, const std::string& sudoUser) const
    {
        std::vector<std::string> wrapped = {"/usr/bin/unshare", "--net", "--"};
        wrapped.insert(wrapped.end(), argv.begin(), argv.end());
        return RunProgram(m_etc->Wrap(wrapped), 120s,   // a guard against a hang
                          {"PATH=" + m_fake + ":/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin",
                           "SUDO_USER=" + sudoUser, "HOME=/root", "DISPLAY=:97", "WAYLAND_DISPLAY=", "XAUTHORITY=",
                           "RUN_TEST_LOG=" + m_log, "RUN_TEST_HALVEX=" + m_fake + "/Halvex",
                           "RUN_TEST_SERVER_START=" + m_fake + "/start-halvex"});
    }

    // A command line dir1 types in a shell of his own in his checkout, which
    // stays while the command runs, as a terminal's does. The stand-in sudo
    // he runs may become root: the shell holds the rights to change its user
    // and groups, as the real sudo's setuid bit gives them to it.
    sRunResult Typed(const std::string& command) const
    {
        return Run({"/usr/bin/setpriv", "--reuid=dir1", "--regid=" + std::to_string(kDomainUsers), "--init-groups",
                    "--inh-caps=+setuid,+setgid", "--ambient-caps=+setuid,+setgid", "--", "/bin/sh", "-c",
                    "umask 022 && cd \"$1\" || exit; eval \"$2\"; exit \"$?\"", "sh", m_checkout, command},
                   "");
    }

    // The line the words of a refusal end in, to be pasted whole: the one
    // after give-rights' words that lead to it. Empty where there is none.
    static std::string LineToPaste(const std::string& output)
    {
        static const std::regex kLine(R"(give-rights: [^\n]*with this line[^\n]*:\n([^\n]*)\n)");
        std::smatch match;
        return std::regex_search(output, match, kLine) ? match[1].str() : std::string();
    }

    // The highest gid groupadd -r gives, as the test's /etc sets it.
    gid_t SystemGidMax() const
    {
        static const std::regex kSetting(R"((^|\n)[ \t]*SYS_GID_MAX[ \t]+([0-9]+))");
        const std::string defs = m_etc->Read("login.defs");
        std::smatch match;
        return std::regex_search(defs, match, kSetting) ? gid_t(std::stoul(match[2])) : gid_t{999};
    }

    // The gid of `name` in the test's /etc.
    std::optional<gid_t> GidOf(const std::string& name) const
    {
        std::istringstream lines(m_etc->Read("group"));
        for (std::string line; std::getline(lines, line);) {
            std::smatch match;
            if (std::regex_match(line, match, std::regex("([^:]*):[^:]*:([0-9]+):.*")) && match[1] == name) {
                return gid_t(std::stoul(match[2]));
            }
        }
        return std::nullopt;
    }

    TempFolder m_folder{"run-directory", netns::FolderKeepingFileCapabilities()};
    std::optional<OverlaidEtc> m_etc;
    std::string m_checkout;
    std::string m_fake;
    std::string m_log;
    std::string m_bin;
};

// dir1, who has no group of his own, is refused by scripts/run however he
// runs it (through sudo; naming his own primary group, which the directory
// may share, by name or as +N; by himself, with an argument for ZEM), in
// give-rights' words, before anything is built and before sudo is asked
// for the rights, and the words end in one line to paste whole, the same
// but for his ZEM arguments: it makes a system group named after him, adds
// him, and runs scripts/run with it through sudo. Pasted as printed, his
// Halvex ends root's, in that group, 0750, with the capability, and his
// ZEM starts it and is served. dir2, of the same primary group but not in
// the new one, is not served. Run again, the words give only the last
// command. The stand-in sudo stays between his shell and scripts/run, as
// the real one, with his real user and root's groups: the shell he typed
// the line in, which lacks the group, is told that it gets it at his next
// login; from a shell that has it, nothing is said of logins.
TEST_F(RunScriptDirectoryUserTest, FollowingTheWordsHeIsGivenStartsZemWithHisOwnHalvex)
{
    const std::string steps =
        "sudo groupadd -r halvex-dir1 && sudo gpasswd -a dir1 halvex-dir1 && sudo scripts/run --group halvex-dir1";
    const std::string madeFor = "make a system group that holds him alone and give it the file, with this line "
                                "(groupadd -r takes its gid from the system range, which a directory service rarely "
                                "gives out):\n";
    const std::string directory = "give-rights: this machine uses a directory service for its users or groups "
                                  "(nsswitch.conf names a source besides the local files), which may give any group's "
                                  "gid to its own users unseen, so no group can be shown to hold dir1 alone: ";
    const std::string ownGroup = "give-rights: domainusers is the primary group of dir1, who called this, and a "
                                 "directory service this machine uses may give its gid to other users unseen, so it "
                                 "may hold others than him: for dir1, ";
    const struct {
        const char* what;
        const char* typed;
        std::string said;   // the words before the line
        std::string line;
    } kCases[] = {
        {"through sudo", "sudo scripts/run", directory, steps},
        {"his own primary group, through sudo", "sudo scripts/run --group domainusers", ownGroup, steps},
        {"his own primary group as +N, through sudo", "sudo scripts/run --group +71000", ownGroup, steps},
        {"by himself, with an argument for ZEM", "scripts/run -x", directory, steps + " -x"},
        {"his own primary group, by himself", "scripts/run --group domainusers -x", ownGroup, steps + " -x"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        fs::remove(m_log, ignored);
        const sRunResult refused = Typed(c.typed);
        EXPECT_EQ(refused.status, eRunStatus::Exited);
        EXPECT_EQ(refused.exitCode, 2) << refused.output;
        EXPECT_EQ(refused.output, c.said + madeFor + c.line + "\n");
        EXPECT_EQ(LineToPaste(refused.output), c.line) << refused.output;
        EXPECT_FALSE(fs::exists(m_checkout + "/build"));
        const std::string calls = fs::exists(m_log) ? ReadText(m_log) : std::string();
        EXPECT_EQ(calls.find("give-rights"), std::string::npos) << calls;
    }

    const sRunResult pasted = Typed(steps + " -x");
    ASSERT_TRUE(pasted.Succeeded()) << pasted.output;
    const std::optional<gid_t> gid = GidOf("halvex-dir1");
    ASSERT_TRUE(gid.has_value()) << m_etc->Read("group");
    EXPECT_LE(*gid, SystemGidMax());
    const std::string file = m_bin + "/Halvex";
    ExpectGivenTo(file, *gid, ReadBytes(m_fake + "/Halvex"), kDir1);
    EXPECT_EQ(RootsEntries(m_checkout), std::vector<std::string>{"build/release/bin/Halvex"});
    const std::string served = "ZEM " + std::to_string(kDir1) + " DISPLAY=:97 -x\nHalvex served\nHalvex ended 0\n";
    const std::string ranFile = m_checkout + "/build/release/ran";
    std::string ran = ReadText(ranFile);
    EXPECT_NE(ran.find(served), std::string::npos) << ran;
    EXPECT_EQ(ran.find("refuses"), std::string::npos) << ran;
    EXPECT_NE(pasted.output.find("run: the ZEM started now is in group halvex-dir1; what you opened before (your "
                                 "desktop, your shells) gets it at your next login"),
              std::string::npos)
        << pasted.output;

    const sRunResult other = Run({"/usr/bin/setpriv", "--reuid=dir2", "--regid=" + std::to_string(kDomainUsers),
                                  "--init-groups", "--", m_fake + "/start-halvex", file},
                                 "");
    EXPECT_EQ(other.output.find("Halvex served"), std::string::npos) << other.output;
    EXPECT_NE(other.output.find("Halvex ended "), std::string::npos) << other.output;
    EXPECT_EQ(other.output.find("Halvex ended 0\n"), std::string::npos) << other.output;

    const sRunResult again = Typed("sudo scripts/run -x");
    EXPECT_EQ(again.exitCode, 2) << again.output;
    EXPECT_EQ(again.output, directory + "the group halvex-dir1 made for him is there already, listing him alone: "
                                        "give it the file with this line:\nsudo scripts/run --group halvex-dir1 -x\n");
    ASSERT_EQ(LineToPaste(again.output), "sudo scripts/run --group halvex-dir1 -x") << again.output;
    ASSERT_TRUE(fs::remove(ranFile));
    const sRunResult between = Typed("sudo /bin/sh -c 'grep -E \"^(Uid|Groups):\" /proc/$PPID/status'");
    ASSERT_TRUE(std::regex_search(between.output, std::regex("^Uid:\\s+" + std::to_string(kDir1) +
                                                              "\\s+0\\s[^\\n]*\\nGroups:\\s+0\\s*\\n$")))
        << "the stand-in sudo between his shell and the command: " << between.output;
    const sRunResult last = Typed("sudo scripts/run --group halvex-dir1 -x");
    ASSERT_TRUE(last.Succeeded()) << last.output;
    EXPECT_EQ(last.output.find("next login"), std::string::npos) << last.output;
    ran = ReadText(ranFile);
    EXPECT_NE(ran.find(served), std::string::npos) << ran;
    EXPECT_EQ(GidOf("halvex-dir1"), gid);
}

// A group of the name his would have is there already, dir2's: the words
// say so, and their line, pasted whole, stops at groupadd, so dir1 is added
// to no group and his Halvex is given to none.
TEST_F(RunScriptDirectoryUserTest, TheLineStopsWhereAGroupOfHisNameIsAnothers)
{
    const std::string theirs = "halvex-dir1:x:71100:dir2\n";
    ASSERT_TRUE(m_etc->Append("group", theirs));
    const sRunResult refused = Typed("sudo scripts/run");
    EXPECT_EQ(refused.exitCode, 2) << refused.output;
    EXPECT_NE(refused.output.find("a group named halvex-dir1 is there already and does not hold him alone"),
              std::string::npos)
        << refused.output;
    const std::string line = LineToPaste(refused.output);
    ASSERT_EQ(line,
              "sudo groupadd -r halvex-dir1 && sudo gpasswd -a dir1 halvex-dir1 && sudo scripts/run --group halvex-dir1");

    const sRunResult pasted = Typed(line);
    EXPECT_EQ(pasted.status, eRunStatus::Exited);
    EXPECT_NE(pasted.exitCode, 0) << pasted.output;
    EXPECT_NE(pasted.output.find("already exists"), std::string::npos) << pasted.output;
    EXPECT_NE(m_etc->Read("group").find("\n" + theirs), std::string::npos) << m_etc->Read("group");
    EXPECT_EQ(RootsEntries(m_checkout), std::vector<std::string>{});
    EXPECT_EQ(ReadText(m_checkout + "/build/release/ran").find("ZEM"), std::string::npos);
}

// The machine's /etc holds a group halvex-dir1 listing dir1 (an
// administrator pasted the line here) and a local user named dir1 of
// another uid (a folder of the test's own stands above the real /etc as the
// machine's): the test's /etc takes neither, so dir1 of the directory is
// given the whole line, and the line pasted makes him the group and serves
// his Halvex from it.
class RunScriptDirectoryUserOnAMachineWithHisGroupTest : public RunScriptDirectoryUserTest
{
protected:
    std::string MachineEtc(const std::string& t) override
    {
        gid_t gid = 999;
        while (gid > 100 && ::getgrgid(gid) != nullptr) {
            --gid;
        }
        const std::string machine = t + "/machine-etc";
        EXPECT_EQ(::mkdir(machine.c_str(), 0755), 0);
        const std::string group = "halvex-dir1:x:" + std::to_string(gid) + ":dir1\n";
        for (const auto& [name, lines] :
             {std::pair<std::string, std::string>{"group", group}, {"gshadow", "halvex-dir1:!::dir1\n"},
              {"passwd", "dir1:x:71500:71500::/nonexistent:/usr/sbin/nologin\n"}}) {
            EXPECT_TRUE(CopyWithLines("/etc/" + name, machine + "/" + name, lines)) << name;
        }
        return machine;
    }

    // `from` with `lines` after it, at `to`, with its mode and owner (made
    // closed first: gshadow is never open to others on the way).
    static bool CopyWithLines(const std::string& from, const std::string& to, const std::string& lines)
    {
        struct stat st {};
        std::ifstream in(from, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf() << lines;
        const std::string bytes = text.str();
        const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (!in || ::stat(from.c_str(), &st) != 0 || fd < 0) {
            return false;
        }
        const bool written = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) &&
                             ::fchown(fd, st.st_uid, st.st_gid) == 0 && ::fchmod(fd, st.st_mode & 07777) == 0;
        return ::close(fd) == 0 && written;
    }
};

TEST_F(RunScriptDirectoryUserOnAMachineWithHisGroupTest, TheMachinesGroupAndUserOfHisNameAreNotTheTests)
{
    const std::string steps =
        "sudo groupadd -r halvex-dir1 && sudo gpasswd -a dir1 halvex-dir1 && sudo scripts/run --group halvex-dir1";
    const sRunResult refused = Typed("sudo scripts/run");
    EXPECT_EQ(refused.exitCode, 2) << refused.output;
    ASSERT_EQ(LineToPaste(refused.output), steps) << refused.output;
    const sRunResult pasted = Typed(steps);
    ASSERT_TRUE(pasted.Succeeded()) << pasted.output;
    const std::optional<gid_t> gid = GidOf("halvex-dir1");
    ASSERT_TRUE(gid.has_value()) << m_etc->Read("group");
    ExpectGivenTo(m_bin + "/Halvex", *gid, ReadBytes(m_fake + "/Halvex"), kDir1);
}

// Beside a directory no group is his own: his checkout made under a umask
// of 002, writable by his primary group, is refused as a whole before
// anything of it runs as root or is built, saying why his group counts as
// others and that his umask does it; a default ACL naming dir2 on a folder
// of his built checkout is refused by dir2's name. The command each gives,
// typed as printed, closes it (and removes the build output and the ACL)
// and the next run goes through. He runs it with the group his refusal's
// line makes him, as he would once he has it (without a group of his own,
// the run is refused before its build).
TEST_F(RunScriptDirectoryUserTest, HisOpenCheckoutIsRefusedAsAWholeAndTheCommandClosesIt)
{
    ASSERT_TRUE(Typed("sudo groupadd -r halvex-dir1 && sudo gpasswd -a dir1 halvex-dir1").Succeeded());
    const std::string run = "sudo scripts/run --group halvex-dir1";
    const std::string build = m_checkout + "/build";
    const std::string find = "find " + m_checkout + " ! -type l -perm /022 -exec chmod g-w,o-w -- '{}' +";
    const struct {
        const char* what;
        std::string open;   // run as root before it
        std::vector<std::string> said;
        std::string command;
    } kCases[] = {
        {"his checkout made under umask 002",
         "chmod 0775 '" + m_checkout + "' '" + m_checkout + "/scripts'",
         {"  " + m_checkout +
              " can be changed by the members of group domainusers (group-writable; a directory service this "
              "machine uses may give its gid to other users)\n",
          "\nEntries of yours are writable by your primary group domainusers because your umask leaves group "
          "write, and that group is not yours alone here: the shell you build and run git from needs umask 022, "
          "or the tree opens again at your next git command or build.\n"},
         find},
        {"a default ACL naming dir2 on a folder of his built checkout",
         "setfacl -m d:u:71002:rwx '" + m_checkout + "/scripts'",
         {"  " + m_checkout +
          "/scripts can be changed by user dir2 (through its default ACL: what is made in it later is theirs to "
          "change)\n"},
         "rm -rf -- " + build + " && setfacl -R -P -b -- " + m_checkout + " && " + find},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(RunProgram({"/bin/sh", "-c", c.open}, 60s).Succeeded());
        const bool built = fs::exists(build);
        const std::vector<std::string> roots = RootsEntries(m_checkout);
        const sRunResult refused = Typed(run);
        EXPECT_EQ(refused.exitCode, 2) << refused.output;
        for (const std::string& line : c.said) {
            EXPECT_NE(refused.output.find(line), std::string::npos) << refused.output;
        }
        EXPECT_EQ(fs::exists(build), built);
        EXPECT_EQ(RootsEntries(m_checkout), roots);
        const std::string command = ClosingWords(refused.output).command;
        ASSERT_EQ(command, c.command) << refused.output;
        EXPECT_TRUE(Typed(command).Succeeded());
        EXPECT_EQ(AclEntriesNaming(m_checkout, 71002), "");
        const sRunResult again = Typed(run);
        EXPECT_TRUE(again.Succeeded()) << again.output;
        EXPECT_TRUE(fs::exists(m_bin + "/Halvex"));
    }
}

} // namespace
