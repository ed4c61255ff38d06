#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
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

using zemtest::Occurrences;
using zemtest::ReadAll;

// The real named mutexes, counting how often the file is taken; the next
// lock may run a step of the test first, once.
class CCountingThreads : public CThread
{
public:
    int LockMutex(HMUTEX mutex) override
    {
        ++locks;
        std::function<void()> step;
        {
            std::lock_guard guard(m_stepLock);
            step = std::exchange(m_beforeNextLock, nullptr);
        }
        if (step) {
            step();
        }
        return CThread::LockMutex(mutex);
    }
    void BeforeNextLock(std::function<void()> step)
    {
        std::lock_guard guard(m_stepLock);
        m_beforeNextLock = std::move(step);
    }
    std::atomic<int> locks{0};

private:
    std::mutex m_stepLock;
    std::function<void()> m_beforeNextLock;  // guarded by m_stepLock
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
    std::unique_ptr<CDeviceHistory> Make(const std::string& path = {})
    {
        return std::make_unique<CDeviceHistory>(path.empty() ? FilePath() : path, m_log, [] {
            sLocalTime t;
            t.hour = 13, t.minute = 5, t.second = 9;
            return t;
        }, &m_threads);
    }
    // A history whose first record is whole and whose second is cut short.
    static std::vector<uint8_t> DamagedBytes(const CDevHistory& whole)
    {
        CDevHistory cut;
        cut.macAddress = u"00:B0:52:00:00:0B";
        std::vector<uint8_t> bytes = WriteHistoryFile(std::vector{whole, cut});
        bytes.resize(bytes.size() - 5);
        return bytes;
    }
    // Something under every name a damaged file's copy may take.
    void TakeEveryCopyName(const std::string& path)
    {
        for (int n = 0; n < 10; ++n) {
            ASSERT_TRUE(ReplaceFile(n == 0 ? path + ".damaged" : path + ".damaged." + std::to_string(n),
                                    std::vector<uint8_t>{1}));
        }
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

TEST_F(CDeviceHistoryTest, LoadMergesTheFileIntoMemoryKeepingWhatIsNotSavedYet)
{
    {
        auto writer = Make();
        writer->SetDeviceName("00:B0:52:00:00:01", "from file");
        writer->Save();
    }
    auto history = Make();
    history->SetDeviceName("00:B0:52:00:00:09", "only in memory");
    history->SetPassword("00:B0:52:00:00:01", "AAAA-BBBB-CCCC-DDDD");  // not saved yet
    {
        auto other = Make();  // another running copy renames it and saves
        other->SetDeviceName("00:B0:52:00:00:01", "renamed there");
        other->Save();
    }
    history->Load();
    std::string text;
    ASSERT_TRUE(history->GetDeviceName("00:B0:52:00:00:01", text));
    EXPECT_EQ(text, "renamed there");
    ASSERT_TRUE(history->GetPassword("00:B0:52:00:00:01", text));
    EXPECT_EQ(text, "AAAA-BBBB-CCCC-DDDD");
    ASSERT_TRUE(history->GetDeviceName("00:B0:52:00:00:09", text));
    EXPECT_EQ(text, "only in memory");

    // Once saved, the file's record is taken whole again.
    history->Save();
    {
        auto other = Make();
        other->SetPassword("00:B0:52:00:00:01", "EEEE-FFFF-GGGG-HHHH");
        other->Save();
    }
    history->Load();
    ASSERT_TRUE(history->GetPassword("00:B0:52:00:00:01", text));
    EXPECT_EQ(text, "EEEE-FFFF-GGGG-HHHH");
}

// The views reload the file on the GUI thread while the worker changes and
// saves: a load between a change and its save neither undoes the change nor
// brings back a removed record, in memory or in the file.
TEST_F(CDeviceHistoryTest, LoadsOnAnotherThreadLoseNoChange)
{
    constexpr int kChanges = 100;
    const auto macOf = [](int i) {
        char mac[32];
        std::snprintf(mac, sizeof mac, "00:B0:52:00:%02X:%02X", i / 256, i % 256);
        return std::string(mac);
    };
    using Change = std::function<void(CDeviceHistory&, const std::string&, int)>;
    using Kept = std::function<bool(const CDeviceHistory&, const std::string&, int)>;
    const struct {
        const char* name;
        Change change;
        Kept kept;
    } kCases[] = {
        {"password set, then saved",
         [](CDeviceHistory& h, const std::string& mac, int i) {
             h.SetPassword(mac, "PW-" + std::to_string(i));
             h.Save();
         },
         [](const CDeviceHistory& h, const std::string& mac, int i) {
             std::string text;
             return h.GetPassword(mac, text) && text == "PW-" + std::to_string(i);
         }},
        {"network update",
         [](CDeviceHistory& h, const std::string& mac, int i) {
             CDevHistory record;
             record.macAddress = std::u16string(mac.begin(), mac.end());
             record.networkName = u"NET-" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
             h.AddOrUpdate(record);
         },
         [](const CDeviceHistory& h, const std::string& mac, int i) {
             std::string text;
             return h.GetNetwork(mac, text) && text == "NET-" + std::string(1, static_cast<char>('A' + i % 26));
         }},
        {"removed",
         [](CDeviceHistory& h, const std::string& mac, int) { h.Remove(mac); },
         [](const CDeviceHistory& h, const std::string& mac, int) {
             CDevHistory record;
             return !h.Lookup(mac, record);
         }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(FilePath());
        auto history = Make();
        for (int i = 0; i < kChanges; ++i) {
            history->SetPassword(macOf(i), "--No Password Entered--");
            history->SetNetwork(macOf(i), "OLD");
        }
        history->Save();

        std::atomic<bool> done{false};
        std::thread views([&] {
            while (!done) {
                history->Load();
                // The file mutex is no fair lock: a loader that takes it again at
                // once keeps a waiting change out on a machine of several cores.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        int lost = 0;
        for (int i = 0; i < kChanges; ++i) {
            c.change(*history, macOf(i), i);
            lost += c.kept(*history, macOf(i), i) ? 0 : 1;
        }
        done = true;
        views.join();
        EXPECT_EQ(lost, 0) << "changes undone in memory";
        const auto reread = Make();
        int lostInFile = 0;
        for (int i = 0; i < kChanges; ++i) {
            lostInFile += c.kept(*reread, macOf(i), i) ? 0 : 1;
        }
        EXPECT_EQ(lostInFile, 0) << "changes missing from the file";
    }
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

TEST_F(CDeviceHistoryTest, DamagedFileKeepsRecordsBeforeTheFaultAndItsBytesBesideIt)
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
    EXPECT_FALSE(std::filesystem::exists(FilePath() + ".damaged")) << "kept only when it is saved over";

    ASSERT_TRUE(m_log.Open(m_dir.Path() + "/ZEMLog.log", ""));
    history->Save();  // a whole file again, the damaged one beside it
    const sFileBytes file = ReadWholeFile(FilePath(), 1 << 20);
    EXPECT_EQ(ReadHistoryFile(file.bytes).status, eHistoryFileStatus::Ok);
    const sFileBytes kept = ReadWholeFile(FilePath() + ".damaged", 1 << 20);
    ASSERT_EQ(kept.status, eFileRead::Ok);
    EXPECT_EQ(kept.bytes, bytes);
    struct stat st {};
    ASSERT_EQ(stat((FilePath() + ".damaged").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    history->Save();  // whole now: nothing more is kept
    EXPECT_FALSE(std::filesystem::exists(FilePath() + ".damaged.1"));
    EXPECT_NE(LogText().find("is damaged; its bytes are kept in " + FilePath() + ".damaged\r\n"), std::string::npos);

    // Damaged again: an earlier copy is never overwritten.
    ASSERT_TRUE(m_log.Open(m_dir.Path() + "/ZEMLog.log", ""));
    ASSERT_TRUE(ReplaceFile(FilePath(), bytes));
    history->Load();
    history->Save();
    EXPECT_EQ(ReadWholeFile(FilePath() + ".damaged.1", 1 << 20).bytes, bytes);
    EXPECT_EQ(ReadWholeFile(FilePath() + ".damaged", 1 << 20).bytes, bytes);

    // With no name left for a copy, the damaged file is not saved over; the
    // change waits for a save that can keep it.
    for (int n = 2; n < 10; ++n) {
        ASSERT_TRUE(ReplaceFile(history->DamagedCopyPath(n), bytes));
    }
    ASSERT_TRUE(ReplaceFile(FilePath(), bytes));
    history->Load();
    history->SetDeviceName("00:B0:52:00:00:0C", "new");
    history->Save();
    EXPECT_EQ(ReadWholeFile(FilePath(), 1 << 20).bytes, bytes);
    EXPECT_NE(LogText().find("are all taken; not saved"), std::string::npos);
    history->Load();
    std::string name;
    ASSERT_TRUE(history->GetDeviceName("00:B0:52:00:00:0C", name));
    EXPECT_EQ(name, "new");
}

// A station removed and seen again before the removal is on disk (saves
// refused, a view's reload between the removal and its save, the scans'
// update during its save): the file still holds its old record, but
// nothing of it (the password least of all) comes back.
class CDeviceHistoryRevivalTest : public CDeviceHistoryTest
{
protected:
    static constexpr const char* kMac = "00:B0:52:00:00:0A";
    static CDevHistory OldRecord()
    {
        CDevHistory old;
        old.macAddress = u"00:B0:52:00:00:0A";
        old.deviceName = u"Old name";
        old.password = u"OLD-SECRET";
        old.vendor = u"Old vendor";
        old.nmk[0] = 0xEE;
        return old;
    }
    // Only what the change after the removal gave it.
    static void ExpectClean(const CDeviceHistory& history, const char* where)
    {
        SCOPED_TRACE(where);
        CDevHistory record;
        ASSERT_TRUE(history.Lookup(kMac, record));
        EXPECT_TRUE(record.password.empty()) << "the old password came back";
        EXPECT_TRUE(record.deviceName.empty());
        EXPECT_TRUE(record.vendor.empty());
        EXPECT_EQ(record.nmk[0], 0);
    }
};

TEST_F(CDeviceHistoryRevivalTest, SeenAgainWhileSavesAreRefused)
{
    const std::vector<uint8_t> damaged = DamagedBytes(OldRecord());
    ASSERT_TRUE(ReplaceFile(FilePath(), damaged));
    TakeEveryCopyName(FilePath());
    auto history = Make();
    std::string password;
    ASSERT_TRUE(history->GetPassword(kMac, password));
    ASSERT_EQ(password, "OLD-SECRET");

    history->Remove(kMac);  // refused: the file keeps the old record
    CDevHistory seen;
    seen.macAddress = u"00:B0:52:00:00:0A";
    seen.networkName = u"Office";
    history->AddOrUpdate(seen);  // the station seen again; refused too
    history->Load();
    ExpectClean(*history, "in memory");
    std::string network;
    ASSERT_TRUE(history->GetNetwork(kMac, network));
    EXPECT_EQ(network, "Office");
    EXPECT_EQ(ReadWholeFile(FilePath(), 1 << 20).bytes, damaged);

    // A copy name freed: the save writes the record as memory holds it.
    std::filesystem::remove(history->DamagedCopyPath(9));
    history->Save();
    ExpectClean(*Make(), "in the file");
}

TEST_F(CDeviceHistoryRevivalTest, SeenAgainByAReloadBeforeTheRemovalIsSaved)
{
    ASSERT_TRUE(ReplaceFile(FilePath(), WriteHistoryFile(std::vector{OldRecord()})));
    auto history = Make();
    // Between the removal's erase and its save, the views' refresh names the
    // station again and reloads the file, on their own thread.
    m_threads.BeforeNextLock([&] {
        std::thread([&] {
            history->SetTxRate(kMac, "100");
            history->Load();
        }).join();
    });
    history->Remove(kMac);
    ExpectClean(*history, "in memory");
    const auto reread = Make();
    ExpectClean(*reread, "in the file");
    std::string rate;
    ASSERT_TRUE(reread->GetTxRate(kMac, rate));
    EXPECT_EQ(rate, "100");
}

// The station seen again by the scans' thread while the user's removals
// run their refused saves: a record made again during such a save starts
// clean too.
TEST_F(CDeviceHistoryRevivalTest, SeenAgainDuringTheRemovalsRefusedSave)
{
    ASSERT_TRUE(ReplaceFile(FilePath(), DamagedBytes(OldRecord())));
    TakeEveryCopyName(FilePath());
    auto history = Make();
    constexpr int kRounds = 1000;
    std::atomic<bool> done{false};
    std::thread scans([&] {
        CDevHistory seen;
        seen.macAddress = u"00:B0:52:00:00:0A";
        while (!done) {
            history->AddOrUpdate(seen);
        }
    });
    int oldBack = 0;
    for (int i = 0; i < kRounds; ++i) {
        history->Remove(kMac);
        history->Load();
        std::string password;
        oldBack += history->GetPassword(kMac, password) && password == "OLD-SECRET" ? 1 : 0;
    }
    done = true;
    scans.join();
    EXPECT_EQ(oldBack, 0) << "of " << kRounds << " removals";
}

// Each cause of a save that writes nothing is logged and handed on once,
// however often the views reload and the scans save, with the damaged load
// logged once too; once a save works (the user did what the hint says), a
// new failure is told again.
TEST_F(CDeviceHistoryTest, ASaveThatWritesNothingIsToldOncePerCauseUntilOneWorks)
{
    CDevHistory whole;
    whole.macAddress = u"00:B0:52:00:00:0A";
    const std::vector<uint8_t> damaged = DamagedBytes(whole);
    // 246 characters: the file and its first copy name fit, a numbered copy's does not.
    const std::string longName = m_dir.Path() + "/" + std::string(246, 'h');
    const std::string gone = m_dir.Path() + "/gone/ZEMHstDB.dat";
    const struct {
        const char* name;
        std::string path;
        std::function<void()> breakSaves;
        std::function<void()> mend;
        eHistorySaveFault cause;
        std::string logged;
        bool damagedFile;
    } kCases[] = {
        {"every copy name taken", FilePath(),
         [&] {
             ASSERT_TRUE(ReplaceFile(FilePath(), damaged));
             TakeEveryCopyName(FilePath());
         },
         [&] { std::filesystem::remove(FilePath() + ".damaged.9"); },
         eHistorySaveFault::CopiesTaken,
         "Device history " + FilePath() + " is damaged and " + FilePath() +
             ".damaged and its numbered copies are all taken; not saved\r\n",
         true},
        {"no copy can be made", longName,
         [&] {
             std::ofstream(longName, std::ios::binary).write(reinterpret_cast<const char*>(damaged.data()),
                                                              static_cast<std::streamsize>(damaged.size()));
             std::ofstream(longName + ".damaged") << "earlier";
         },
         [&] { std::filesystem::remove(longName + ".damaged"); },
         eHistorySaveFault::CopyFailed,
         "Device history " + longName + " is damaged and could not be kept in " + longName + ".damaged.1; not saved\r\n",
         true},
        {"folder gone", gone,
         [&] { std::filesystem::remove_all(m_dir.Path() + "/gone"); },
         [&] { std::filesystem::create_directory(m_dir.Path() + "/gone"); },
         eHistorySaveFault::WriteFailed,
         "Device history " + gone + " could not be saved\r\n",
         false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        c.breakSaves();
        // Before the history: its last save, when it goes, may still tell.
        std::vector<sHistorySaveFault> told;
        auto history = Make(c.path);
        history->SetSaveFaultHandler([&](const sHistorySaveFault& fault) { told.push_back(fault); });
        const auto scans = [&] {
            for (int scan = 0; scan < 3; ++scan) {
                history->Load();
                history->SetTxRate("00:B0:52:00:00:0C", std::to_string(scan));
                history->Save();
            }
        };
        scans();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].cause, c.cause);
        EXPECT_EQ(told[0].text + "\r\n", c.logged);
        EXPECT_NE(told[0].hint.find("kept only until the program closes"), std::string::npos) << told[0].hint;
        std::string log = LogText();
        EXPECT_EQ(Occurrences(log, c.logged), 1u);
        EXPECT_EQ(Occurrences(log, "Device history " + c.path + " is damaged ("), c.damagedFile ? 1u : 0u);

        c.mend();
        history->Save();
        std::string rate;
        ASSERT_TRUE(Make(c.path)->GetTxRate("00:B0:52:00:00:0C", rate));
        EXPECT_EQ(rate, "2") << "the change made while saves failed";

        ASSERT_TRUE(m_log.Open(m_dir.Path() + "/ZEMLog.log", ""));  // a new log
        c.breakSaves();
        scans();
        EXPECT_EQ(told.size(), 2u);
        log = LogText();
        EXPECT_EQ(Occurrences(log, c.logged), 1u);
        EXPECT_EQ(Occurrences(log, "Device history " + c.path + " is damaged ("), c.damagedFile ? 1u : 0u);
        history->SetSaveFaultHandler({});
        history.reset();
        ASSERT_TRUE(m_log.Open(m_dir.Path() + "/ZEMLog.log", ""));
    }
}

TEST_F(CDeviceHistoryTest, UnreadableFileIsMovedAsideBeforeASave)
{
    // Larger than any history the program reads (sparse: no disk taken).
    constexpr uintmax_t kTooLarge = 64 * 1024 * 1024 + 1;
    {
        std::ofstream(FilePath()) << "x";
    }
    std::filesystem::resize_file(FilePath(), kTooLarge);

    auto history = Make();
    EXPECT_TRUE(history->GetHistoryMap().empty());
    history->SetPassword("00:B0:52:00:00:0A", "ABCD-EFGH-IJKL-MNOP");
    history->Save();

    // Kept whole under the first free copy name, and the history saved anew.
    ASSERT_TRUE(std::filesystem::exists(history->DamagedCopyPath(0)));
    EXPECT_EQ(std::filesystem::file_size(history->DamagedCopyPath(0)), kTooLarge);
    std::string password;
    ASSERT_TRUE(Make()->GetPassword("00:B0:52:00:00:0A", password));
    EXPECT_EQ(password, "ABCD-EFGH-IJKL-MNOP");
    EXPECT_NE(LogText().find("could not be read; it is kept as " + history->DamagedCopyPath(0)), std::string::npos);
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
