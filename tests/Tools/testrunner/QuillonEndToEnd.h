#pragma once
// Quillon end to end: the program in the device namespace of a test network,
// starting the Halvex beside it, against simulated adapters of every family on
// the veth peer, with its report, console, sleeps and what the adapters got.

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <thread>

#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "CZEMTestCases.h"
#include "SimKeys.h"
#include "SimPib.h"
#include "SimInNetwork.h"
#include "SimRunner.h"
#include "devicelogic/comm/families/ChipTraits.h"
#include "fixtures/EntryRights.h"
#include "fixtures/FileBytes.h"
#include "fixtures/HtmlTagCheck.h"
#include "fixtures/TempFolder.h"
#include "fixtures/TempRuntimeDir.h"
#include "fixtures/TestEnv.h"
#include "fixtures/images/NvmImageBuilder.h"
#include "fixtures/netns/CTestNetwork.h"
#include "fixtures/netns/FileCapabilities.h"
#include "fixtures/netns/TestNetworkOrSkip.h"

using namespace std::chrono_literals;
namespace fx = halvex::test;

namespace quillone2e {

// The test program sleeps a twentieth of what the suite asks; the adapters
// are silent after a restart for less than the shortened 10 s wait, so each
// comes back at the first pass.
constexpr uint32_t kDivisor = 20;
constexpr auto kShortReboot = 200ms;
constexpr auto kRunBound = 280s;

struct Family {
    uint8_t n;
    int32_t chip;
    const char* key;
};
inline const Family kFamilies[] = {
    {1, CHIP_OSKEL, "Oskel"},   {2, CHIP_BRIVO_ID, "Brivo"}, {3, CHIP_CALDRA, "Caldra"}, {4, CHIP_DENMOR, "Denmor"},
    {5, CHIP_ETTRIN, "Ettrin"}, {6, CHIP_FANWE, "Fanwe"},    {7, CHIP_GORSK, "Gorsk"},
};
constexpr uint8_t kJostra = 8;
inline const std::string kHostileVersion = "<i>&\"'";

inline plcsim::Mac DeviceMac(uint8_t n) { return {0x00, 0xB0, 0x52, 0x00, 0x17, n}; }
inline plcsim::Mac StationMac(uint8_t n) { return {0x02, 0x54, 0x00, 0x00, 0x17, n}; }

inline std::string MacText(const plcsim::Mac& m)
{
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
    return text;
}

// One detail entry of the report.
struct Entry {
    std::string title;
    std::string localMac;
    std::string firmware;
    bool green = false;
    std::string status;
};

inline std::vector<Entry> Entries(const std::string& page)
{
    static const std::regex kEntry(
        "<h4>[0-9]+\\. ([^<]*)</h4>Test Description:[^<]*<br/>Local Device MAC:([^<]*)<br/>Firmware Version:([^<]*)"
        "<br/>NIC MAC:[^<]*<br/>Start Time:[^<]*<br/>Stop Time:[^<]*<br/>Status:<font color=\"(green|red)\"><b>([^<]*)"
        "</b>");
    std::vector<Entry> out;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), kEntry); it != std::sregex_iterator(); ++it) {
        out.push_back({(*it)[1], (*it)[2], (*it)[3], (*it)[4] == "green", (*it)[5]});
    }
    return out;
}

// The sleeps of one restart wait that finds the device at its first pass.
inline void AddRestartWait(std::vector<uint32_t>& s) { s.insert(s.end(), {10000, 500, 2000}); }

class QuillonEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HALVEX_TEST_NETWORK_OR_SKIP(m_network, 1);
        ASSERT_TRUE(m_runtime.Ok());
        ASSERT_TRUE(m_folder.Ok());
    }

    void TearDown() override
    {
        StopHalvex();
        m_runner.Stop();
    }

    std::string In(const std::string& name) const { return m_folder.Path() + "/" + name; }

    plcsim::SimDevice& AddDevice(uint8_t n, int32_t chip, const std::string& version, bool withStation,
                                 std::chrono::milliseconds reboot = kShortReboot)
    {
        plcsim::SimDeviceConfig c;
        c.port = m_network->Pairs()[0].peerInterface;
        c.mac = DeviceMac(n);
        c.chipId = chip;
        c.version = version;
        c.nmk = plcsim::NmkFromName("Quillon network " + std::to_string(n));
        c.dak = plcsim::DakFromPassword("QUILLON-DEVICE-" + std::to_string(n));
        if (withStation) {
            plcsim::SimStation s;
            s.mac = StationMac(n);
            s.nmk = c.nmk;
            s.version = "STATION-" + std::to_string(n);
            c.stations.push_back(s);
        }
        c.rebootTime = reboot;
        return m_runner.AddDevice(c);
    }

    // Firmware and PIB files of the family in the folder, named in Quillon.ini.
    void AddImages(const Family& f)
    {
        const plcsim::ChipTraits traits = plcsim::TraitsOf(f.chip);
        const auto pib = plcsim::MakeFactoryPib(traits, DeviceMac(f.n), plcsim::DakFromPassword("UPGRADED"),
                                                plcsim::NmkFromName(std::string("Upgraded ") + f.key));
        std::vector<uint8_t> firmware;
        if (traits.path == plcsim::TransferPath::WriteModule) {
            firmware = fx::MakeOldFirmwareChain(6000, f.n);
        } else {
            firmware = fx::MakeFirmwareNamingChip(std::string("fw-") + ImageChipNameFor(f.chip) + "-7", 6000);
        }
        const std::string fwPath = In(std::string(f.key) + ".nvm");
        const std::string pibPath = In(std::string(f.key) + ".pib");
        WriteBytes(fwPath, firmware);
        WriteBytes(pibPath, pib);
        m_images[f.key] = {firmware, pib};
        m_ini["Firmware"].push_back(std::string(f.key) + "=" + fwPath);
        m_ini["PIB"].push_back(std::string(f.key) + "=" + pibPath);
    }

    static std::string ImageChipNameFor(int32_t chip)
    {
        const std::string_view checked = ImageChipNameForChip(chip);
        return checked.empty() ? std::string(GetChipName(chip)) : std::string(checked);
    }

    void WriteIni()
    {
        std::ofstream ini(In("Quillon.ini"));
        for (const auto& [section, lines] : m_ini) {
            ini << "[" << section << "]\r\n";
            for (const auto& l : lines) ini << l << "\r\n";
        }
    }

    // Copies Halvex and the program under test into the folder, both root's,
    // in root's group and 0755 whatever the build's umask and the group the
    // folder hands down.
    void Install(const std::string& program)
    {
        namespace fs = std::filesystem;
        const auto options = fs::copy_options::overwrite_existing;
        m_program = In(fs::path(program).filename());
        fs::copy_file(fx::BinDir() + "/Halvex", In("Halvex"), options);
        fs::copy_file(program, m_program, options);
        for (const std::string& copy : {In("Halvex"), m_program}) {
            ASSERT_TRUE(GiveEntry(copy, {0, 0, 0755})) << copy;
        }
    }

    void StartSimulator()
    {
        std::string error;
        ASSERT_TRUE(plcsim::StartInPeer(m_runner, *m_network, error)) << error;
    }

    // Runs the installed program in the device namespace; its exit code.
    std::optional<int> Run(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = m_launchPrefix;
        argv.push_back(m_program);
        argv.insert(argv.end(), args.begin(), args.end());
        auto child = m_network->SpawnTo(m_network->DutNamespace(), argv, {"XDG_RUNTIME_DIR=" + m_runtime.Path()},
                                        In("console.txt"));
        return child.WaitExit(kRunBound);
    }

    std::optional<int> RunShortened()
    {
        return Run({"--sleep-divisor", std::to_string(kDivisor), "--sleep-log", In("sleeps.txt")});
    }

    std::vector<uint32_t> Sleeps() const
    {
        std::ifstream in(In("sleeps.txt"));
        std::vector<uint32_t> out;
        for (uint32_t ms = 0; in >> ms;) out.push_back(ms);
        return out;
    }

    std::string Text(const std::string& name) const
    {
        const auto bytes = ReadBytes(In(name));
        return {bytes.begin(), bytes.end()};
    }

    // The console: every line ends in CR LF.
    std::vector<std::string> ConsoleLines() const
    {
        const std::string text = Text("console.txt");
        std::vector<std::string> lines;
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find("\r\n", at);
            EXPECT_NE(end, std::string::npos) << text.substr(at);
            if (end == std::string::npos) break;
            lines.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return lines;
    }

    template <class F>
    auto Sim(uint8_t n, F&& f)
    {
        return m_runner.With([&](plcsim::SimNetwork& net) { return f(*net.Device(DeviceMac(n))); });
    }
    // The requests of a type that reached the device (or any device for n = 0).
    std::vector<plcsim::Bytes> Requests(uint16_t type, uint8_t n)
    {
        return m_runner.With([&](plcsim::SimNetwork& net) {
            std::vector<plcsim::Bytes> out;
            for (const auto& e : net.RequestLog()) {
                if (e.header.mmType == type && (n == 0 || e.header.destination == DeviceMac(n))) {
                    out.push_back(e.frame);
                }
            }
            return out;
        });
    }

    // The Halvex that the program started from the folder: ended here, since
    // it would outlive the test by up to its next idle check.
    void StopHalvex()
    {
        if (!m_folder.Ok()) return;
        const std::string target = In("Halvex");
        for (int round = 0; round < 2; ++round) {
            for (pid_t pid : ProcessesOf(target)) ::kill(pid, round == 0 ? SIGTERM : SIGKILL);
            for (int i = 0; i < 100 && !ProcessesOf(target).empty(); ++i) std::this_thread::sleep_for(50ms);
        }
    }

    static std::vector<pid_t> ProcessesOf(const std::string& exe)
    {
        std::vector<pid_t> pids;
        DIR* proc = ::opendir("/proc");
        if (proc == nullptr) return pids;
        while (const dirent* e = ::readdir(proc)) {
            const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
            if (pid <= 0) continue;
            char path[4096];
            const std::string link = "/proc/" + std::string(e->d_name) + "/exe";
            const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
            if (n > 0 && std::string(path, static_cast<size_t>(n)) == exe) pids.push_back(pid);
        }
        ::closedir(proc);
        return pids;
    }

    std::unique_ptr<netns::CTestNetwork> m_network;
    TempRuntimeDir m_runtime{TempRuntimeDir::Layout::Xdg};
    // Where a Halvex copied beside the program can hold file capabilities.
    TempFolder m_folder{"quillon-e2e", netns::FolderKeepingFileCapabilities()};
    plcsim::SimRunner m_runner;
    std::string m_program;
    std::vector<std::string> m_launchPrefix;  // a program the test program is run through
    std::map<std::string, std::vector<std::string>> m_ini;
    std::map<std::string, std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> m_images;
};

} // namespace quillone2e

using namespace quillone2e;
