#pragma once
// The core assembled over a fake device logic and a scripted bridge, with
// its log (level 3), history and data folder in a private temporary folder.

#include <cstdlib>
#include <fstream>
#include <optional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "OEMPrefs.h"
#include "Tools/ZEM/core/CDeviceHistory.h"
#include "Tools/ZEM/core/CUtilities.h"
#include "Tools/ZEM/core/CUIPrompter.h"
#include "Tools/ZEM/core/CWinLog.h"
#include "Tools/ZEM/core/CZEMApp.h"
#include "Tools/ZEM/core/CZEMDoc.h"
#include "Tools/ZEM/core/CoreTestSupport.h"
#include "Tools/ZEM/core/FakeDeviceLogic.h"
#include "Tools/ZEM/core/ScriptedBridge.h"
#include "fixtures/TempDataHome.h"
#include "fixtures/TempRuntimeDir.h"

namespace zemtest {

inline _MacAddress MacOf(uint8_t a, uint8_t last)
{
    const uint8_t bytes[6] = {0x00, 0xB0, 0x52, 0x00, a, last};
    return _MacAddress(bytes);
}

// A local device `n` of `chip` on interface `nic`.
inline sDeviceInfo LocalDevice(uint8_t n, int32_t chip, uint8_t nic = 1)
{
    sDeviceInfo d;
    d.deviceMac = MacOf(0x01, n);
    const uint8_t nicBytes[6] = {0x00, 0x1B, 0x21, 0x0A, 0x00, nic};
    d.nicMac = _MacAddress(nicBytes);
    d.deviceId = chip;
    d.SetVersion("FW-" + std::to_string(n));
    return d;
}

inline sRemoteDeviceInfo Station(uint8_t n, int tx = 100, int rx = 90)
{
    sRemoteDeviceInfo s;
    s.stationMac = MacOf(0x02, n);
    s.txRate = tx;
    s.rxRate = rx;
    s.firmware = "ST-" + std::to_string(n);
    return s;
}

class CoreFixture : public ::testing::Test
{
protected:
    CoreFixture()
    {
        EXPECT_TRUE(CUtilities::EnsureDataFolder());
        const std::string options = m_dir.Path() + "/ZEMOptions.ini";
        std::ofstream(options) << "[LOG]\nLEVEL=3\n";
        EXPECT_TRUE(log.Open(LogPath(), options));
        history = std::make_unique<CDeviceHistory>(m_dir.Path() + "/ZEMHstDB.dat", log);
        app.SetDeviceServerReady(true);
    }
    ~CoreFixture() override
    {
        doc.reset();
        history.reset();
    }

    // The document over the preferences (the defaults unless changed).
    CZEMDoc& MakeDoc(const sOEMPrefs& prefs = OEMDefaults())
    {
        doc = std::make_unique<CZEMDoc>(prefs, logic, bridge, prompter, app, *history, log,
                                        sDocTimings{std::chrono::milliseconds(1)});
        return *doc;
    }
    // The document with these local devices read and the first one selected.
    CZEMDoc& DocWithDevices(std::vector<sDeviceInfo> devices)
    {
        CZEMDoc& d = MakeDoc();
        logic.localReads = {devices};
        EXPECT_EQ(d.GetLocalDeviceList(), 0);
        if (!devices.empty()) {
            d.SetSelectedLocalMac(devices.front().deviceMac.ToString());
        }
        return d;
    }

    std::string LogPath() const { return m_dir.Path() + "/ZEMLog.log"; }
    std::string LogText() const { return ReadAll(LogPath()); }
    bool LogHas(const std::string& line) const { return LogText().find(line) != std::string::npos; }
    std::string DataFolder() const { return m_dataHome.DataFolder().string(); }

    TempRuntimeDir m_dir;
    TempDataHome m_dataHome;
    CWinLog log;
    FakeDeviceLogic logic;
    ScriptedBridge bridge;
    CUIPrompter prompter{bridge};
    CZEMApp app;
    std::unique_ptr<CDeviceHistory> history;
    std::unique_ptr<CZEMDoc> doc;
};

} // namespace zemtest
