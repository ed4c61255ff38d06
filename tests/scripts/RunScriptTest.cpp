// scripts/run on a checkout of the user daemon's, with stand-ins for cmake
// (a build that makes the display check, Halvex and ZEM as small files) and
// for sudo (which runs the command as the user named) first in PATH, and the
// real give-rights: run through sudo, it builds as the user who called sudo,
// leaves nothing of root's in his checkout but the program given the rights
// (root's, in his private group, 0750), and his own rebuild works; without a
// display it ends after the display check, before the build and before
// asking sudo for anything, and names scripts/demo.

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
#include "scripts/RightsHandOver.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kSource = HALVEX_SOURCE_DIR;
const std::string kBuiltHalvex = "built Halvex\n";

// sudo [-H] [-u USER] [--] COMMAND...: the command as USER (root by
// default) with his login groups and home; each call logged.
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
exec setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups env HOME="$home" "$@"
)SH";

// cmake -S TOP -B BUILD ... (configure) and cmake --build BUILD [-j N]
// [--target T]: writes what a build would, as whoever runs it; a program is
// made anew, as a linker does (the old file unlinked first). The check and
// ZEM note who ran them, the display variables they were given and their
// arguments.
const char* const kCmake = R"SH(#!/bin/bash
set -eu
if [[ $1 == -S ]]; then
  mkdir -p "$4/bin"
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
  program ZEM '#!/bin/sh
echo "ZEM $(id -u)" $(env | grep -E "^(WAYLAND_)?DISPLAY=" | sort) "$*" >>"$(dirname "$0")/../ran"
'
fi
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
        for (const char* name : {"run", "give-rights", "path-judge"}) {
            const std::string text = ReadText(kSource + "/scripts/" + name);
            ASSERT_FALSE(text.empty()) << name;
            ASSERT_TRUE(WriteProgram(m_checkout + "/scripts/" + name, text, kRightsUser, kRightsGroup));
        }
        ASSERT_TRUE(WriteProgram(m_checkout + "/scripts/setup", "#!/bin/sh\nexit 0\n", kRightsUser, kRightsGroup));
        ASSERT_TRUE(WriteProgram(m_fake + "/sudo", kSudo, 0, 0));
        ASSERT_TRUE(WriteProgram(m_fake + "/cmake", kCmake, 0, 0));
    }

    // scripts/run with `arguments`, as root through sudo by daemon or as
    // daemon himself, with or without a display.
    sRunResult Run(bool throughSudo, bool display, const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> argv;
        if (!throughSudo) {
            argv = {"/usr/bin/setpriv", "--reuid=" + std::to_string(kRightsUser), "--regid=" + std::to_string(kRightsGroup),
                    "--init-groups", "--"};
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

} // namespace
