// The real Halvex, given its raw-frame rights as setcap gives them, on a
// tmpfs mounted nosuid (as /dev/shm is), run by an ordinary user in a mount
// and network namespace of the test's own, with a veth pair: the kernel
// ignores its file capabilities, and the reason its log gives, which the
// clients show, says so instead of asking for the rights again. On the same
// tmpfs without nosuid, it opens the interfaces. Started through a bind of
// that tmpfs made nosuid, the reason names the bind; and where the user's
// home is on the nosuid tmpfs too (as on a hardened machine's /home), it
// does not send him there.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "fixtures/OverlaidEtc.h"
#include "fixtures/TempFolder.h"
#include "fixtures/TestEnv.h"
#include "fixtures/netns/FileCapabilities.h"
#include "platform/CDeviceServerLog.h"
#include "platform/RunProgram.h"

namespace {

using namespace std::chrono_literals;

// Makes the veth pair and mounts the tmpfs ($2: its options) at $1/m, puts
// the program $3 there with the rights, for nobody's group, binds $1/m at
// $1/b with the options $4 where given, starts it from there (else from
// $1/m) as nobody with the runtime folder $1/run, and once it serves (its
// pipe is there) or has ended, ends it and prints its log.
const char* const kScript = R"SH(t=$1 options=$2 program=$3 bind=$4
ip link add v0 type veth peer name v1 && ip link set v0 up && ip link set v1 up || exit 99
mount -t tmpfs -o "$options,mode=0755" tmpfs "$t/m" || exit 99
cp "$program" "$t/m/Halvex" && chgrp 65534 "$t/m/Halvex" && chmod 0750 "$t/m/Halvex" &&
  "$SETCAP" cap_net_raw+ep "$t/m/Halvex" || exit 99
from=$t/m
if [ -n "$bind" ]; then
  mount --bind "$t/m" "$t/b" && mount -o "remount,bind,$bind" "$t/b" || exit 99
  from=$t/b
fi
XDG_RUNTIME_DIR=$t/run setpriv --reuid=65534 --regid=65534 --clear-groups -- "$from/Halvex" 2>/dev/null &
pid=$!
i=0
while [ $i -lt 6000 ] && [ ! -S "$t/run/halvex/DevSrvDefPipe" ] && kill -0 "$pid" 2>/dev/null; do
  sleep 0.01
  i=$((i + 1))
done
kill -TERM "$pid" 2>/dev/null
wait "$pid"
cat "$t/run/halvex/Halvex.log"
)SH";

TEST(HalvexNosuidEndToEndTest, OnANosuidMountItsReasonSaysTheKernelIgnoresItsRights)
{
    if (::geteuid() != 0 || netns::Setcap().empty()) {
        HALVEX_SKIP_OR_FAIL("needs root and setcap, for namespaces, a tmpfs and the file capabilities");
    }
    if (halvex::test::BinDir().empty()) {
        HALVEX_SKIP_OR_FAIL("needs the built Halvex (HALVEX_BIN_DIR)");
    }
    const struct {
        const char* what;
        const char* options;
        const char* bind = "";    // the options of a bind of {t}/m at {t}/b, started from; empty: none
        const char* named = "";   // the mount point the reason names, relative to {t}; empty: no reason
        bool home = false;        // nobody's home is {t}/m (through an /etc overlay)
    } kCases[] = {
        {"mounted nosuid,nodev", "nosuid,nodev", "", "m"},
        {"mounted nodev alone", "nodev"},
        {"mounted nodev alone, started through a bind of it made nosuid", "nodev", "nosuid", "b"},
        {"mounted nosuid,nodev, his home on it", "nosuid,nodev", "", "m", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        TempFolder folder("halvex-nosuid");
        ASSERT_TRUE(folder.Ok());
        const std::string t = std::filesystem::canonical(folder.Path()).string();
        ASSERT_EQ(::chmod(t.c_str(), 0755), 0);
        for (const char* point : {"/m", "/b"}) {
            ASSERT_EQ(::mkdir((t + point).c_str(), 0755), 0);
        }
        ASSERT_EQ(::mkdir((t + "/run").c_str(), 0700), 0);
        ASSERT_EQ(::chown((t + "/run").c_str(), netns::kOrdinaryUser, netns::kOrdinaryGroup), 0);

        std::vector<std::string> argv = {"/usr/bin/unshare", "--mount", "--net", "--propagation", "private",
                                         "/bin/sh", "-c", kScript, "sh", t, c.options,
                                         halvex::test::BinDir() + "/Halvex", c.bind};
        std::optional<OverlaidEtc> etc;
        if (c.home) {
            etc.emplace(t);
            ASSERT_TRUE(etc->Ok());
            const std::string nobody = std::to_string(netns::kOrdinaryUser);
            ASSERT_TRUE(etc->Append("passwd", netns::UserName(netns::kOrdinaryUser) + ":x:" + nobody + ":" +
                                                  std::to_string(netns::kOrdinaryGroup) + "::" + t +
                                                  "/m:/usr/sbin/nologin\n"));
            argv = etc->Wrap(argv);
        }
        const sRunResult run = RunProgram(argv, 120s,   // a guard against a hang
                                          {"SETCAP=" + netns::Setcap(), "PATH=/usr/sbin:/usr/bin:/sbin:/bin"});
        if (run.exitCode == 99 || run.exitCode == 125) {
            HALVEX_SKIP_OR_FAIL("needs mount and network namespaces of its own, a veth pair, a tmpfs, a bind mount "
                                "and an /etc overlay: " + run.output);
        }
        EXPECT_NE(run.output.find(std::string(CDeviceServerLog::kStartedLine)), std::string::npos) << run.output;
        if (*c.named == '\0') {
            EXPECT_EQ(CDeviceServerLog::NoInterfaceReason(run.output), std::nullopt) << run.output;
            continue;
        }
        const std::string keep =
            c.home ? "keep the build in a folder on a file system not mounted nosuid: your home folder, " + t +
                         "/m, is on a file system mounted nosuid too, so it must be one on another file system, which "
                         "an administrator may have to provide "
                   : std::string("keep the build in a folder on a file system not mounted nosuid, such as one in "
                                 "your home ");
        const std::string from = t + "/" + c.named;
        const std::string reason =
            "Halvex lacks the raw-frame rights: " + from + "/Halvex is on the file system mounted at " + from +
            ", which is mounted nosuid: the kernel ignores file capabilities there, so no rights given to it can "
            "serve; " + keep +
            "(findmnt -no OPTIONS --target FOLDER shows the options of the file system FOLDER is on), and give it its "
            "rights there";
        // The reason the clients take from its log.
        EXPECT_EQ(CDeviceServerLog::NoInterfaceReason(run.output), reason) << run.output;
    }
}

} // namespace
