// Fuzz target: the device history's load over changes not saved yet, and
// its save. A few rounds of: changes in memory (fields, keys, removals,
// network updates, saves and loads), then the file as another running copy
// leaves it (records of the input, the same cut short, raw bytes, or a
// folder in its place), a load and a save.
//
// Input: two bytes naming the copy names taken at the start, then per
// round the changes and the file.
// Oracles: a change not saved yet survives every load, and a removal not
// saved yet stays removed; a save either leaves a file that reads back as
// memory holds it, or wrote nothing because the file was damaged or
// unreadable with every copy name taken (then the file is as it was and the
// fault was told); a damaged or unreadable file saved over was first kept
// under a copy name that was free; no cause is told twice before a save works.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <stdlib.h>

#include "Tools/OEMPreferenceEditor/Utf16Text.h"
#include "Tools/ZEM/core/CDeviceHistory.h"
#include "Tools/ZEM/core/CWinLog.h"
#include "Tools/ZEM/core/HistoryFile.h"
#include "common/FuzzInput.h"
#include "platform/CRuntimeDir.h"
#include "platform/FileIO.h"

namespace {

namespace fs = std::filesystem;

constexpr std::array<const char*, 4> kMacs = {"00:B0:52:00:00:01", "00:B0:52:00:00:02", "00:B0:52:00:00:03",
                                              "00:B0:52:00:00:04"};
constexpr int kCopyNames = 10;
constexpr size_t kRounds = 6;
constexpr size_t kChangesPerRound = 8;
constexpr size_t kTextBytes = 24;
// One bit per text field in file order, then one for the key.
constexpr uint16_t kKeyBit = 1U << kHistoryTextFields.size();
constexpr uint16_t kAllFields = kKeyBit | (kKeyBit - 1);
constexpr uint16_t Bit(eHistoryField field) { return static_cast<uint16_t>(1U << static_cast<unsigned>(field)); }

// A private folder for the run (on tmpfs where there is one: saves flush),
// removed at exit.
class CRunFolder
{
public:
    CRunFolder()
    {
        std::error_code error;
        const fs::path base = fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "history_merge.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        m_path = pattern;
        // The history's named mutex lives in the runtime folder: one of the
        // run's own, so no other run (nor a ZEM of the user's) shares it and
        // nothing is left in the user's default folder.
        std::string runtime = (base / "history_merge_runtime.XXXXXX").string();
        if (mkdtemp(runtime.data()) == nullptr) {
            std::abort();
        }
        m_runtime = runtime;
        CRuntimeDir::SetOverride(m_runtime);
    }
    ~CRunFolder()
    {
        std::error_code error;
        fs::remove_all(m_path, error);
        fs::remove_all(m_runtime, error);
    }
    CRunFolder(const CRunFolder&) = delete;
    CRunFolder& operator=(const CRunFolder&) = delete;

    // Emptied for the next input.
    const std::string& Fresh()
    {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(m_path, error)) {
            fs::remove_all(entry.path(), error);
        }
        return m_path;
    }

private:
    std::string m_path;
    std::string m_runtime;
};

std::u16string TextFrom(fuzz::FuzzInput& in)
{
    const auto bytes = in.Bytes(in.Below(kTextBytes / 2 + 1) * 2);
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    }
    return text;
}

// What sits at a path: nothing, a file with its bytes, or a folder.
struct sOnDisk
{
    enum class eKind
    {
        Missing,
        File,
        Folder,
    };
    eKind kind = eKind::Missing;
    std::vector<uint8_t> bytes;

    bool operator==(const sOnDisk&) const = default;
};

sOnDisk OnDisk(const std::string& path)
{
    std::error_code error;
    if (fs::is_directory(fs::symlink_status(path, error))) {
        return {sOnDisk::eKind::Folder, {}};
    }
    const sFileBytes file = ReadWholeFile(path, 1 << 24);
    if (file.status == eFileRead::Missing) {
        return {};
    }
    return {sOnDisk::eKind::File, file.bytes};
}

// Nothing there, or a file that reads whole: a save needs to keep nothing.
bool IsWhole(const sOnDisk& disk)
{
    return disk.kind == sOnDisk::eKind::Missing ||
           (disk.kind == sOnDisk::eKind::File && ReadHistoryFile(disk.bytes).status == eHistoryFileStatus::Ok);
}

// The history file and its copy names, before a save.
struct sBeforeSave
{
    sOnDisk file;
    std::array<bool, kCopyNames> copyTaken{};
};

// Changes made since the last save that worked, as the history must keep them.
struct sUnsaved
{
    struct sFields
    {
        CDevHistory record;  // the values of the fields in `mask`
        uint16_t mask = 0;
    };
    std::map<std::string, sFields> changed;
    std::set<std::string> removed;
};

class CMergeRun
{
public:
    CMergeRun(const std::string& folder)
        : m_path(folder + "/ZEMHstDB.dat"),
          m_history(m_path, m_log, [] {
              sLocalTime t;
              t.hour = 13, t.minute = 5, t.second = 9;
              return t;
          })
    {
        m_history.SetSaveFaultHandler([this](const sHistorySaveFault& fault) {
            const unsigned bit = 1U << static_cast<unsigned>(fault.cause);
            FUZZ_CHECK((m_told & bit) == 0, "a save fault told twice before a save worked");
            FUZZ_CHECK(!fault.text.empty() && !fault.hint.empty(), "a save fault without its text or hint");
            m_told |= bit;
        });
    }
    ~CMergeRun() { m_history.SetSaveFaultHandler({}); }
    CMergeRun(const CMergeRun&) = delete;
    CMergeRun& operator=(const CMergeRun&) = delete;

    void TakeCopyNames(uint16_t mask)
    {
        for (int n = 0; n < kCopyNames; ++n) {
            if ((mask & (1U << n)) != 0) {
                (void)ReplaceFile(m_history.DamagedCopyPath(n), std::vector<uint8_t>{1});
            }
        }
    }

    // One change in memory; those that save are checked as saves.
    void Change(fuzz::FuzzInput& in)
    {
        const std::string mac = kMacs[in.Below(kMacs.size())];
        switch (in.Below(7)) {
        case 0: {
            const auto field = static_cast<eHistoryField>(1 + in.Below(kHistoryTextFields.size() - 1));
            const auto text = TextFrom(in);
            const std::string utf8 = Utf16ToUtf8(text);
            m_history.SetField(mac, field, utf8);
            Note(mac, Bit(eHistoryField::MacAddress) | Bit(field),
                 [&](CDevHistory& r) { HistoryText(r, field) = Utf8ToUtf16(utf8); });
            break;
        }
        case 1: {
            const auto key = fuzz::ArrayFrom<16>(in);
            m_history.SetNMK(mac, key);
            Note(mac, Bit(eHistoryField::MacAddress) | kKeyBit, [&](CDevHistory& r) { r.nmk = key; });
            break;
        }
        case 2: {
            CDevHistory held;
            if (m_history.Lookup(mac, held)) {
                m_history.TouchLastSeen(mac);
                Note(mac, Bit(eHistoryField::LastSeen), [](CDevHistory& r) { r.lastSeen = u"13:05:09"; });
            }
            break;
        }
        case 3: {
            const sBeforeSave before = BeforeSave();
            m_history.Remove(mac);
            m_unsaved.changed.erase(mac);
            m_unsaved.removed.insert(mac);
            CheckSave(before);
            break;
        }
        case 4: {
            CDevHistory seen;
            seen.macAddress = Utf8ToUtf16(mac);
            seen.networkName = TextFrom(in);
            seen.nmk = fuzz::ArrayFrom<16>(in);
            const sBeforeSave before = BeforeSave();
            m_history.AddOrUpdate(seen);
            Note(mac,
                 Bit(eHistoryField::MacAddress) | Bit(eHistoryField::NetworkName) | Bit(eHistoryField::LastSeen) |
                     kKeyBit,
                 [&](CDevHistory& r) {
                     r.networkName = seen.networkName;
                     r.lastSeen = u"13:05:09";
                     r.nmk = seen.nmk;
                 });
            CheckSave(before);
            break;
        }
        case 5:
            Save();
            break;
        default:
            m_history.Load();
            CheckLoad();
            break;
        }
    }

    // The file as another running copy leaves it; a load follows before any save.
    void OtherCopyWrites(fuzz::FuzzInput& in)
    {
        const uint32_t how = in.Below(5);
        if (how == 0) {
            return;  // left as it is
        }
        std::error_code error;
        if (fs::is_directory(fs::symlink_status(m_path, error))) {
            fs::remove_all(m_path, error);
        }
        if (how == 4) {
            fs::remove(m_path, error);
            fs::create_directory(m_path, error);
            return;
        }
        std::vector<uint8_t> bytes;
        if (how == 3) {
            bytes = in.SizedCopy(256);
        } else {
            std::vector<CDevHistory> records(in.Below(5));
            for (CDevHistory& record : records) {
                const uint32_t mac = in.Below(kMacs.size() + 1);
                record.macAddress = mac < kMacs.size() ? Utf8ToUtf16(kMacs[mac]) : TextFrom(in);
                const uint8_t present = in.U8();
                for (size_t field = 1; field < kHistoryTextFields.size(); ++field) {
                    if ((present & (1U << (field - 1))) != 0) {
                        record.*kHistoryTextFields[field] = TextFrom(in);
                    }
                }
                record.nmk = fuzz::ArrayFrom<16>(in);
            }
            bytes = WriteHistoryFile(records);
            if (how == 2 && !bytes.empty()) {
                bytes.resize(in.Below(static_cast<uint32_t>(bytes.size())));  // damaged
            }
        }
        (void)ReplaceFile(m_path, bytes);
    }

    void Load()
    {
        m_history.Load();
        CheckLoad();
    }

    void Save()
    {
        const sBeforeSave before = BeforeSave();
        m_history.Save();
        CheckSave(before);
    }

private:
    // Records a change the history must keep until a save works. A record
    // removed and not saved yet comes back clean, every field its own.
    template <typename Apply>
    void Note(const std::string& mac, uint16_t bits, Apply apply)
    {
        auto [it, inserted] = m_unsaved.changed.try_emplace(mac);
        if (m_unsaved.removed.erase(mac) != 0) {
            it->second.record = CDevHistory{};
            it->second.record.macAddress = Utf8ToUtf16(mac);
            bits = kAllFields;
        }
        it->second.record.macAddress = Utf8ToUtf16(mac);
        apply(it->second.record);
        it->second.mask |= bits;
    }

    void CheckLoad() const
    {
        for (const auto& [mac, fields] : m_unsaved.changed) {
            CDevHistory held;
            FUZZ_CHECK(m_history.Lookup(mac, held), "a record changed and not saved is gone after a load");
            for (size_t field = 0; field < kHistoryTextFields.size(); ++field) {
                if ((fields.mask & (1U << field)) != 0) {
                    FUZZ_CHECK(held.*kHistoryTextFields[field] == fields.record.*kHistoryTextFields[field],
                               "a field changed and not saved was undone by a load");
                }
            }
            if ((fields.mask & kKeyBit) != 0) {
                FUZZ_CHECK(held.nmk == fields.record.nmk, "a key changed and not saved was undone by a load");
            }
        }
        for (const std::string& mac : m_unsaved.removed) {
            CDevHistory held;
            FUZZ_CHECK(!m_history.Lookup(mac, held), "a record removed and not saved came back with a load");
        }
    }

    sBeforeSave BeforeSave() const
    {
        sBeforeSave before;
        before.file = OnDisk(m_path);
        for (int n = 0; n < kCopyNames; ++n) {
            before.copyTaken[static_cast<size_t>(n)] = OnDisk(m_history.DamagedCopyPath(n)).kind != sOnDisk::eKind::Missing;
        }
        return before;
    }

    // Whether the file reads back as memory holds the history.
    bool FileIsMemory(const sOnDisk& file) const
    {
        if (file.kind != sOnDisk::eKind::File) {
            return false;
        }
        const sHistoryFileRead read = ReadHistoryFile(file.bytes);
        if (read.status != eHistoryFileStatus::Ok) {
            return false;
        }
        CDeviceHistory::HistoryMap fromFile;
        for (const CDevHistory& record : read.records) {
            if (!fromFile.emplace(Utf16ToUtf8(record.macAddress), record).second) {
                return false;  // one MAC twice
            }
        }
        return fromFile == m_history.GetHistoryMap();
    }

    void CheckSave(const sBeforeSave& before)
    {
        const sOnDisk after = OnDisk(m_path);
        if (FileIsMemory(after)) {
            if (!IsWhole(before.file)) {
                bool kept = false;
                for (int n = 0; n < kCopyNames; ++n) {
                    kept = kept || (!before.copyTaken[static_cast<size_t>(n)] &&
                                    OnDisk(m_history.DamagedCopyPath(n)) == before.file);
                }
                FUZZ_CHECK(kept, "a damaged file saved over without its copy");
            }
            m_unsaved = {};
            m_told = 0;
            return;
        }
        FUZZ_CHECK(!IsWhole(before.file), "a save over a whole file wrote nothing or not what memory holds");
        for (const bool taken : before.copyTaken) {
            FUZZ_CHECK(taken, "a damaged file not saved over though a copy name was free");
        }
        FUZZ_CHECK(after == before.file, "a damaged file changed by a save that kept no copy");
        FUZZ_CHECK(m_told != 0, "a save wrote nothing and nobody was told");
    }

    std::string m_path;
    CWinLog m_log;  // never opened: the lines go nowhere
    CDeviceHistory m_history;
    sUnsaved m_unsaved;
    unsigned m_told = 0;  // causes told since the last save that worked
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CRunFolder folder;
    fuzz::FuzzInput in(data, size);
    CMergeRun run(folder.Fresh());
    run.TakeCopyNames(in.U16());
    for (size_t round = 0; round < kRounds && !in.Empty(); ++round) {
        const size_t changes = in.Below(kChangesPerRound + 1);
        for (size_t i = 0; i < changes; ++i) {
            run.Change(in);
        }
        run.OtherCopyWrites(in);
        run.Load();
        run.Save();
    }
    return 0;
}
