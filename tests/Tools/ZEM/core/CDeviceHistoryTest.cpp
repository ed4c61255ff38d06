#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Tools/ZEM/core/CDeviceHistory.h"
#include "Tools/ZEM/core/CWinLog.h"
#include "platform/FileIO.h"
#include "Tools/ZEM/core/HistoryFile.h"
#include "Tools/ZEM/core/CoreTestSupport.h"
#include "fixtures/TempRuntimeDir.h"
#include "platform/CThread.h"

namespace {

using zemtest::ReadAll;

// The real named mutexes, counting how often the file is taken.
class CCountingThreads : public CThread
{
public:
    int LockMutex(HMUTEX mutex) override
    {
        ++locks;
        return CThread::LockMutex(mutex);
    }
    std::atomic<int> locks{0};
};

sNetworkInfo NetworkOf(std::initializer_list<uint8_t> lastBytes)
{
    sNetworkInfo network;
    for (uint8_t b : lastBytes) {
        sRemoteDeviceInfo station;
        const uint8_t mac[6] = {0x00, 0xB0, 0x52, 0x00, 0x00, b};
        station.stationMac = _MacAddress(mac);
        network.stations.push_back(station);
    }
    return network;
}

constexpr uint8_t kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

class CDeviceHistoryTest : public ::testing::Test
{
protected:
    std::string FilePath() const { return m_dir.Path() + "/ZEMHstDB.dat"; }
    std::string LogText()
    {
        m_log.Close();
        return ReadAll(m_dir.Path() + "/ZEMLog.log");
    }
    std::unique_ptr<CDeviceHistory> Make()
    {
        return std::make_unique<CDeviceHistory>(FilePath(), m_log, [] {
            sLocalTime t;
            t.hour = 13, t.minute = 5, t.second = 9;
            return t;
        }, &m_threads);
    }

    void SetUp() override { ASSERT_TRUE(m_log.Open(m_dir.Path() + "/ZEMLog.log", "")); }

    TempRuntimeDir m_dir;
    CWinLog m_log;
    CCountingThreads m_threads;
};

TEST_F(CDeviceHistoryTest, EmptyMapSavesFourZeroBytesPrivately)
{
    Make()->Save();
    EXPECT_EQ(ReadAll(FilePath()), std::string(4, '\0'));
    struct stat st {};
    ASSERT_EQ(stat(FilePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(Make()->GetHistoryMap().empty());
}

TEST_F(CDeviceHistoryTest, SetterMakesTheRecordFoundAgainAfterReload)
{
    {
        auto history = Make();
        history->SetDeviceName("00:B0:52:00:00:01", "Kitchen");
        CDevHistory record;
        ASSERT_TRUE(history->Lookup("00:B0:52:00:00:01", record));
        EXPECT_EQ(record.macAddress, u"00:B0:52:00:00:01");
        EXPECT_EQ(record.deviceName, u"Kitchen");
        EXPECT_TRUE(record.password.empty());
        std::string text = "unchanged";
        EXPECT_FALSE(history->GetPassword("00:B0:52:00:00:02", text));
        EXPECT_EQ(text, "unchanged");
    }  // saved on destruction
    auto again = Make();
    std::string name;
    ASSERT_TRUE(again->GetDeviceName("00:B0:52:00:00:01", name));
    EXPECT_EQ(name, "Kitchen");
    EXPECT_TRUE(again->IsNameUsed("kITCHEN"));
    EXPECT_FALSE(again->IsNameUsed("Kitchen 2"));

    // The standard's default network: its name derives this key.
    constexpr uint8_t kDefault[16] = {0x50, 0xD3, 0xE4, 0x93, 0x3F, 0x85, 0x5B, 0x70,
                                      0x40, 0x78, 0x4D, 0xF8, 0x15, 0xAA, 0x8D, 0xB7};
    EXPECT_TRUE(again->IsNMKFromNetworkName("00:B0:52:00:00:01", kDefault, "HomePlugAV"));
    EXPECT_FALSE(again->IsNMKFromNetworkName("00:B0:52:00:00:01", kDefault, "HomePlugAV2"));
    EXPECT_FALSE(again->IsNMKFromNetworkName("00:B0:52:00:00:02", kDefault, "HomePlugAV"));  // no record
}

TEST_F(CDeviceHistoryTest, LoadMergesTheFileIntoMemory)
{
    {
        auto writer = Make();
        writer->SetDeviceName("00:B0:52:00:00:01", "from file");
        writer->Save();
    }
    auto history = Make();
    history->SetDeviceName("00:B0:52:00:00:01", "in memory");
    history->SetDeviceName("00:B0:52:00:00:09", "only in memory");
    history->Load();
    std::string name;
    ASSERT_TRUE(history->GetDeviceName("00:B0:52:00:00:01", name));
    EXPECT_EQ(name, "from file");
    ASSERT_TRUE(history->GetDeviceName("00:B0:52:00:00:09", name));
    EXPECT_EQ(name, "only in memory");
}

TEST_F(CDeviceHistoryTest, NetworkUpdateKeepsNameAndPasswordAndSavesOnce)
{
    auto history = Make();
    history->SetDeviceName("00:B0:52:00:00:02", "Office");
    history->SetPassword("00:B0:52:00:00:02", "ABCD-EFGH-IJKL-MNOP");
    history->SetFirmware("00:B0:52:00:00:02", "FW-1");
    const int locksBefore = m_threads.locks;
    history->UpdateFromNetwork(NetworkOf({1, 2, 3}), "UnknownNetworkname", kKey);
    EXPECT_EQ(m_threads.locks - locksBefore, 1);  // one save for three stations

    const auto map = Make()->GetHistoryMap();  // what the file holds
    ASSERT_EQ(map.size(), 3u);
    const CDevHistory& kept = map.at("00:B0:52:00:00:02");
    EXPECT_EQ(kept.deviceName, u"Office");
    EXPECT_EQ(kept.password, u"ABCD-EFGH-IJKL-MNOP");
    EXPECT_EQ(kept.firmware, u"FW-1");
    EXPECT_EQ(kept.networkName, u"UnknownNetworkname");
    EXPECT_EQ(kept.lastSeen, u"13:05:09");
    EXPECT_EQ(kept.nmk[0], 1);
    const CDevHistory& fresh = map.at("00:B0:52:00:00:03");
    EXPECT_EQ(fresh.macAddress, u"00:B0:52:00:00:03");
    EXPECT_TRUE(fresh.deviceName.empty());
    EXPECT_EQ(fresh.nmk[15], 16);
}

TEST_F(CDeviceHistoryTest, DamagedFileKeepsRecordsBeforeTheFaultAndLogs)
{
    CDevHistory a, b;
    a.macAddress = u"00:B0:52:00:00:0A";
    b.macAddress = u"00:B0:52:00:00:0B";
    std::vector<uint8_t> bytes = WriteHistoryFile(std::vector{a, b});
    bytes.resize(bytes.size() - 5);  // the second record cut short
    ASSERT_TRUE(ReplaceFile(FilePath(), bytes));

    auto history = Make();
    const auto map = history->GetHistoryMap();
    ASSERT_EQ(map.size(), 1u);
    EXPECT_TRUE(map.count("00:B0:52:00:00:0A"));
    EXPECT_NE(LogText().find("\tLog:- Device history " + FilePath() + " is damaged"), std::string::npos);

    history->Save();  // a whole file again
    const sFileBytes file = ReadWholeFile(FilePath(), 1 << 20);
    EXPECT_EQ(ReadHistoryFile(file.bytes).status, eHistoryFileStatus::Ok);
}

TEST_F(CDeviceHistoryTest, RemoveAndMissingFolder)
{
    auto history = Make();
    history->SetDeviceName("00:B0:52:00:00:01", "x");
    history->Remove("00:B0:52:00:00:01");
    history->Remove("00:B0:52:00:00:77");  // nothing there: still saves
    EXPECT_EQ(ReadAll(FilePath()), std::string(4, '\0'));

    // A folder that is gone: the save writes nothing and says so.
    CDeviceHistory orphan(m_dir.Path() + "/gone/ZEMHstDB.dat", m_log, {}, &m_threads);
    orphan.SetDeviceName("00:B0:52:00:00:01", "x");
    orphan.Save();
    EXPECT_NE(LogText().find("could not be saved"), std::string::npos);
}

TEST_F(CDeviceHistoryTest, TwoProcessesSavingAtOnceLeaveAWholeFile)
{
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            CWinLog log;
            CThread threads;
            CDeviceHistory history(FilePath(), log, {}, &threads);
            for (int i = 0; i < 20; ++i) {
                char mac[32];
                std::snprintf(mac, sizeof mac, "00:B0:52:00:%02X:%02X", p, i);
                history.SetDeviceName(mac, std::string(200, static_cast<char>('a' + p)));
                history.Save();
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const sFileBytes file = ReadWholeFile(FilePath(), 1 << 20);
    const sHistoryFileRead read = ReadHistoryFile(file.bytes);
    EXPECT_EQ(read.status, eHistoryFileStatus::Ok);
    EXPECT_EQ(read.faultOffset, file.bytes.size());
    EXPECT_GE(read.records.size(), 20u);
}

} // namespace
