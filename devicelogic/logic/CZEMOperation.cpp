#include "devicelogic/logic/CZEMOperation.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <shared_mutex>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "devicelogic/comm/CCommModuleWrapper.h"
#include "devicelogic/comm/CCommModuleWrapper_ZEM.h"
#include "devicelogic/comm/frames/MMEFrame.h"
#include "devicelogic/logic/accesspoint/ArpFrame.h"
#include "devicelogic/logic/interfaces/CInterfaceInfo.h"
#include "devicelogic/logic/accesspoint/LldpFrame.h"
#include "platform/CDescriptor.h"
#include "platform/COSCalls.h"
#include "platform/CTimerManager.h"

namespace {

constexpr size_t kNameMin = 4;
constexpr size_t kNameMax = 24;
constexpr const char* kIdentifyingText = "Identifying the MAC address of the newly added device...";
constexpr const char* kPollStep = "APPollStart";

// Runs `body`; an exception gives `onException`. Locks and buffers of the body
// are released on the way out by their owners.
template <class Body>
int Contain(int onException, Body&& body)
{
    try {
        return body();
    } catch (...) {
        return onException;
    }
}

// A PIB buffer as a read-modify-write starts it.
sPIBBuffer ClearedPIB()
{
    sPIBBuffer pib;
    pib.chipId = 0;
    return pib;
}

// One file, whole, into `out`; false (and `out` emptied) when it cannot be.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out)
{
    out.clear();
    // Non-blocking, so a FIFO is refused at once instead of waiting for a writer.
    const CDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    const int fd = file.Get();
    if (fd < 0) {
        return false;
    }
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        static_cast<uint64_t>(info.st_size) > std::numeric_limits<uint32_t>::max()) {
        return false;
    }
    out.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            out.clear();
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

CZEMOperation& CZEMOperation::GetInstance()
{
    // Built first, so it outlives the poll thread that uses it.
    CInterfaceInfo& interfaces = CInterfaceInfo::Object();
    static CZEMOperation operation(CCommModuleWrapper::GetInstance(), CCommModuleWrapper_ZEM::GetInstance(),
                                   COSCalls::GetInstance(), interfaces);
    return operation;
}

struct CZEMOperation::sRawFrameGate
{
    std::shared_mutex lock;
    bool open = true; // guarded by lock
};

CZEMOperation::CZEMOperation(CBaseCommModule& comm, CBaseCommModule_ZEM& commZem, CBaseOSCalls& os,
                             CInterfaceInfo& interfaceInfo, LogicTimings timings)
    : m_comm(comm), m_commZem(commZem), m_os(os), m_interfaceInfo(interfaceInfo), m_timings(timings),
      m_apSessions(m_apLock, interfaceInfo, m_status, m_apCommandLog,
                   sAPSessionSettings{timings.apCommandPort, timings.apConnectTimeoutMs}),
      m_addressAssigner(
          m_apSessions, interfaceInfo, m_status, CTimerManager::GetInstance(),
          [this](const _MacAddress& spoofedMac, std::span<const uint8_t> frame) {
              try {
                  return m_comm.SendRawFrame(spoofedMac, frame);
              } catch (...) {
                  return 1;
              }
          },
          &CAddressAssigner::MonotonicSeconds, timings.assign),
      m_apDiscovery(m_apSessions, m_addressAssigner, m_status, &CAddressAssigner::MonotonicSeconds,
                    timings.apSilenceS),
      m_rawFrameGate(std::make_shared<sRawFrameGate>()),
      m_apFrameRelay([gate = m_rawFrameGate, this](const _MacAddress& destination, std::span<const uint8_t> frame) {
          std::shared_lock lock(gate->lock);
          if (gate->open) {
              try {
                  m_apDiscovery.RawFrameCallBackFn(destination, frame);
              } catch (...) {
                  // one of ours, lost; the relay goes on
              }
          }
      })
{
    CExclusiveLock::Pair(m_operationLock, m_apLock);
}

CZEMOperation::~CZEMOperation()
{
    Shutdown();
}

void CZEMOperation::Shutdown()
{
    m_stopPolling = true;
    {
        std::lock_guard lock(m_pollLock);
        if (m_pollThread.joinable()) {
            m_pollThread.join();
        }
    }
    m_apFrameRelay.Stop();
    {
        // Waits for a frame being handled to finish.
        std::unique_lock gate(m_rawFrameGate->lock);
        m_rawFrameGate->open = false;
    }
    m_addressAssigner.Shutdown();
    m_apSessions.CloseAllAPSessions();
}

void CZEMOperation::RegisterLogCallback(LogicStatusCBFn callback)
{
    m_status.SetCallback(callback);
    if (callback) {
        m_comm.SetStatusCallback([callback](int type, const std::string& text) { callback(type, text); });
    } else {
        m_comm.SetStatusCallback({});
    }
}

// --- plain forwarders ---------------------------------------------------------

std::vector<sNICInfo> CZEMOperation::GetNICList()
{
    std::vector<sNICInfo> list;
    m_comm.GetNICList(list);
    return list;
}

int CZEMOperation::ListenOnNICs(const std::vector<_MacAddress>& nicMacs)
{
    return m_comm.ListenOnNICs(nicMacs);
}

int CZEMOperation::SinglePoll(const std::vector<_MacAddress>& nicMacs)
{
    const int result = Contain(LOGIC_EXCEPTION, [&] {
        std::lock_guard lock(m_operationLock);
        return m_comm.SinglePoll(nicMacs);
    });
    if (result == LOGIC_EXCEPTION) {
        return result;
    }
    m_os.SleepFor(m_timings.pollPauseMs);
    return result;
}

int CZEMOperation::GetLocalDeviceList(std::vector<sDeviceInfo>& list)
{
    return Contain(LOGIC_EXCEPTION, [&] {
        std::lock_guard lock(m_operationLock);
        return m_comm.GetLocalDeviceList(list);
    });
}

int CZEMOperation::GetNetworkName(const sDeviceSelection& selection, std::span<uint8_t, 16> nmk)
{
    return Contain(LOGIC_EXCEPTION, [&] {
        std::lock_guard lock(m_operationLock);
        return m_commZem.GetNMKFromPIB(selection, nmk);
    });
}

int CZEMOperation::SetLocalNMK(const sDeviceSelection& selection, const std::string& networkName)
{
    if (networkName.size() < kNameMin || networkName.size() > kNameMax) {
        return LOGIC_NAME_LENGTH;
    }
    return Contain(LOGIC_EXCEPTION, [&] { return m_comm.SetLocalNMK(selection, networkName); });
}

int CZEMOperation::SetNetworkName(const sDeviceSelection& selection, NetworkKeyView nmk)
{
    return Contain(LOGIC_EXCEPTION, [&] { return m_comm.SetNMK(selection, nmk); });
}

int CZEMOperation::ResetDevice(const sDeviceSelection& selection)
{
    return Contain(LOGIC_EXCEPTION, [&] { return m_comm.ResetDevice(selection); });
}

int CZEMOperation::FactoryDefaults(const sDeviceSelection& selection)
{
    return Contain(LOGIC_EXCEPTION, [&] { return m_comm.FactoryDefaults(selection); });
}

int CZEMOperation::SetDeviceProperty(const sDeviceSelection& selection, const sDeviceProperty& property)
{
    return Contain(LOGIC_EXCEPTION, [&] { return m_comm.SetDeviceProperty(selection, property); });
}

int CZEMOperation::IsDefaultNMK(int chip, NetworkKeyView nmk)
{
    return Contain(LOGIC_EXCEPTION, [&] { return m_comm.IsNMKDefault(chip, nmk) ? 1 : 0; });
}

std::string CZEMOperation::GetDefaultNetworkName(int chip)
{
    try {
        return m_comm.GetDefaultNetworkName(chip);
    } catch (...) {
        return {};
    }
}

bool CZEMOperation::GetNMKFromString(const std::string& networkName, std::span<uint8_t, 16> nmk)
{
    sNetworkKey key{};
    if (!m_comm.GetNMKFromString(networkName, key)) {
        return false;
    }
    std::copy(std::begin(key.bytes), std::end(key.bytes), nmk.begin());
    return true;
}

int CZEMOperation::SetDevicePasword(const sDeviceSelection& selection, const _MacAddress& remote, NetworkKeyView nmk,
                                    const std::string& devicePassword)
{
    return Contain(LOGIC_EXCEPTION, [&] { return m_comm.SetRemoteNMK(selection, remote, nmk, devicePassword); });
}

// --- operations of more than one call ------------------------------------------

int CZEMOperation::GetRemoteDeviceList(const sDeviceSelection& selection, sNetworkInfo& info)
{
    return Contain(LOGIC_EXCEPTION, [&] {
        std::lock_guard lock(m_operationLock);
        const int result = m_comm.GetRemoteDeviceList(selection, info);
        if (result != 0) {
            return result;
        }
        for (sRemoteDeviceInfo& station : info.stations) {
            sDeviceInfo version;
            // Only an answer from the station itself counts; the result says no more.
            (void)m_comm.GetDeviceVersion(selection.nicMac, station.stationMac, version);
            if (version.deviceMac == station.stationMac) {
                station.firmware = version.VersionText();
                station.chipId = version.deviceId;
            }
        }
        std::erase_if(info.stations, [](const sRemoteDeviceInfo& s) { return s.firmware.empty(); });
        return result;
    });
}

int CZEMOperation::ReadFileToBuffer(const std::string& firmwarePath, const std::string& pibPath,
                                    sImageFiles& images)
{
    if (!ReadWholeFile(firmwarePath, images.firmware) || !ReadWholeFile(pibPath, images.pib)) {
        images.firmware.clear();
        images.pib.clear();
        return LOGIC_EXCEPTION;
    }
    return LOGIC_SUCCESS;
}

int CZEMOperation::UpgradeLocalDevice(const sDeviceSelection& selection, const std::string& firmwarePath,
                                      const std::string& pibPath)
{
    return Contain(LOGIC_EXCEPTION, [&] {
        sImageFiles images;
        if (ReadFileToBuffer(firmwarePath, pibPath, images) != LOGIC_SUCCESS) {
            return static_cast<int>(LOGIC_EXCEPTION);
        }
        // Both profiles check: an image the family refuses is never sent.
        uint8_t imageType = 0;
        int result = m_comm.VerifyFirmwareImage(selection, images.firmware, imageType);
        if (result != 0) {
            return result == MME_IMAGE_CHIP_MISMATCH ? result : static_cast<int>(LOGIC_INVALID_FIRMWARE);
        }
        result = m_comm.VerifyPIBImage(selection, images.pib, imageType);
        if (result != 0) {
            return result == MME_IMAGE_CHIP_MISMATCH ? result : static_cast<int>(LOGIC_INVALID_PIB);
        }
        sMMEParams params;
        params.firmwareImage = images.firmware.data();
        params.firmwareLength = static_cast<uint32_t>(images.firmware.size());
        params.pibImage = images.pib.data();
        params.pibLength = static_cast<uint32_t>(images.pib.size());
        return m_comm.UpgradeDevice(selection, params);
    });
}

int CZEMOperation::AddDeviceUsingDAK(const sDeviceSelection& selection, NetworkKeyView nmk,
                                     const std::string& devicePassword, _MacAddress& added)
{
    return Contain(LOGIC_EXCEPTION, [&] {
        sNetworkInfo before;
        int result = m_comm.GetRemoteDeviceList(selection, before);
        if (result != 0) {
            return result;
        }
        result = m_comm.SetRemoteNMK(selection, mme::BroadcastMac(), nmk, devicePassword);
        if (result != 0) {
            return result;
        }
        m_os.SleepFor(m_timings.dakSettleMs);
        const auto wasThere = [&](const _MacAddress& mac) {
            return std::any_of(before.stations.begin(), before.stations.end(),
                               [&](const sRemoteDeviceInfo& s) { return s.stationMac == mac; });
        };
        for (int attempt = 0; attempt < m_timings.dakAttempts; ++attempt) {
            m_status.Report(kStatusProgress, kIdentifyingText);
            sNetworkInfo now;
            if (m_comm.GetRemoteDeviceList(selection, now) == 0) {
                for (const sRemoteDeviceInfo& station : now.stations) {
                    m_status.Report(kStatusProgress, kIdentifyingText);
                    if (!wasThere(station.stationMac) &&
                        m_comm.SetRemoteNMK(selection, station.stationMac, nmk, devicePassword) == 0) {
                        added = station.stationMac;
                        return static_cast<int>(LOGIC_SUCCESS);
                    }
                }
            }
            m_os.SleepFor(m_timings.dakRetryMs);
        }
        return static_cast<int>(LOGIC_NEW_DEVICE_NOT_FOUND);
    });
}

int CZEMOperation::SetMulticastAddress(const sDeviceSelection& selection, std::span<const PibAddress> addresses)
{
    return Contain(LOGIC_PIB_EXCEPTION, [&] {
        sPIBBuffer pib = ClearedPIB();
        int result = m_comm.ReadPIB(selection, pib);
        if (result == 0) {
            result = m_commZem.UpdateMulticastList(selection, pib, addresses);
        }
        if (result == 0) {
            result = m_comm.WritePIB(selection, pib, 0, 0, 0);
        }
        return result;
    });
}

int CZEMOperation::GetNNIConfig(const sDeviceSelection& selection, int& enable, int& sir)
{
    return Contain(LOGIC_PIB_EXCEPTION, [&] {
        sPIBBuffer pib = ClearedPIB();
        {
            std::lock_guard lock(m_operationLock);
            const int result = m_comm.ReadPIB(selection, pib);
            if (result != 0) {
                return result;
            }
        }
        return m_commZem.GetNNIConfig(selection, pib, enable, sir);
    });
}

int CZEMOperation::SetNNIConfig(const sDeviceSelection& selection, int enable, int sir)
{
    return Contain(LOGIC_PIB_EXCEPTION, [&] {
        std::lock_guard lock(m_operationLock);
        sPIBBuffer pib = ClearedPIB();
        int result = m_comm.ReadPIB(selection, pib);
        if (result == 0) {
            result = m_commZem.SetNNIConfig(selection, pib, enable, sir);
        }
        if (result == 0) {
            result = m_comm.WritePIB(selection, pib, 0, 0, 0);
        }
        return result;
    });
}

// --- access-point poll ------------------------------------------------------------

int CZEMOperation::StartAPPoll(int intervalMs)
{
    m_pollIntervalMs = std::max(intervalMs, m_timings.minPollIntervalMs);
    std::lock_guard lock(m_pollLock);
    if (m_pollThread.joinable()) {
        // One poll thread: a running one takes the new interval at its next pass.
        if (!m_stopPolling) {
            return 0;
        }
        // A stopped one ends within a sleep slice.
        m_pollThread.join();
    }
    m_stopPolling = false;
    m_pollThread = std::thread([this] { APPollStart(); });
    return 0;
}

int CZEMOperation::StopPollingForLocalAPDevices()
{
    m_stopPolling = true;
    return 0;
}

void CZEMOperation::PollSleep(uint32_t ms)
{
    const uint32_t slice = std::max<uint32_t>(m_timings.pollSliceMs, 1);
    for (uint32_t slept = 0; slept < ms && !m_stopPolling;) {
        const uint32_t step = std::min(slice, ms - slept);
        m_os.SleepFor(step);
        slept += step;
    }
}

void CZEMOperation::APPollStart()
{
    m_status.Trace(kPollStep, "Entering");
    while (!m_stopPolling) {
        try {
            PollPass();
        } catch (...) {
            // Nothing may leave the thread; the next pass tries again.
        }
        PollSleep(static_cast<uint32_t>(m_pollIntervalMs.load()));
    }
    m_status.Trace(kPollStep, "Return");
}

void CZEMOperation::PollPass()
{
    // The first pass builds the interface information when nobody did before.
    CInterfaceInfo& info = m_interfaceInfo.InitializeOnce();
    std::list<sNICInfoEx> interfaces;
    m_status.Trace(kPollStep, "Locked");
    {
        std::lock_guard lock(info.GetLock());
        std::list<sNICInfoEx>* list = nullptr;
        info.GetInterfaceList(list);
        interfaces = *list;
    }
    m_status.Trace(kPollStep, "UnLocked");
    (void)SendIdentityFrames(interfaces);
}

void CZEMOperation::SetAPIdentity(const std::string& text)
{
    try {
        m_comm.SetIdentityText(text);
    } catch (...) {
        // Nothing to report: the frames keep the text they had.
    }
}

int CZEMOperation::SendIdentityFrames(const std::list<sNICInfoEx>& interfaces)
{
    try {
        std::vector<sIdentityInterface> frames;
        frames.reserve(interfaces.size());
        for (const sNICInfoEx& nic : interfaces) {
            frames.push_back({nic.spoofedMac, nic.ipList});
        }
        return m_comm.SendIdentityFrames(frames);
    } catch (...) {
        return 1;
    }
}

// --- access points ------------------------------------------------------------------

int CZEMOperation::GetLocalAPDeviceList(std::vector<sDeviceInfoEx>& list)
{
    return m_apDiscovery.GetLocalAPDeviceList(list);
}

int CZEMOperation::SetAPCommandLogFile(const std::string& path)
{
    return m_apCommandLog.SetPath(path);
}

void CZEMOperation::RegisterRawFrameCallback()
{
    m_comm.SetRawFrameCallback(
        [gate = m_rawFrameGate, this](const _MacAddress& destination, std::span<const uint8_t> frame) {
            std::shared_lock lock(gate->lock);
            if (!gate->open) {
                return 1;
            }
            // Access-point frames are handled on the relay's thread, never on
            // the thread that delivers them: that thread holds the link's read
            // turn, and the access-point code waits for the access-point and
            // interface locks. Were it to wait here, every transaction waiting
            // for its confirm would wait with it, and time out with the
            // confirm unread in the pipe.
            const uint16_t type = FrameEtherType(frame);
            if (type != kEtherTypeLLDP && type != kEtherTypeARP && type != kEtherTypeRARP) {
                return 1; // a device's frame: the engine takes it
            }
            try {
                m_apFrameRelay.Push(destination, frame);
            } catch (...) {
                // One frame lost (no memory for its copy); the link's reader goes on.
            }
            return 0;
        });
}

void CZEMOperation::SetAPRxCallback(CAPSessions::RxCallback callback)
{
    m_apSessions.SetAPRxCallback(std::move(callback));
}

void CZEMOperation::StartTimerThread()
{
    m_addressAssigner.StartTimerThread([this] { return m_stopPolling.load(); });
}
