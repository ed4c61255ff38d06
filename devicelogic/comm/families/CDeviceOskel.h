#pragma once
// The base device family (oldest chips): builds every request and parses
// every confirm in the version-0 forms; later families override what differs.

#include <array>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <span>
#include <vector>

#include "devicelogic/comm/families/ChipTraits.h"
#include "devicelogic/comm/frames/CommRecords.h"
#include "devicelogic/comm/frames/DeviceProperty.h"
#include "devicelogic/comm/frames/MMEFrame.h"
#include "devicelogic/comm/frames/MMEResult.h"
#include "devicelogic/comm/families/VersionRules.h"

using MMEFrameBuffer = std::vector<uint8_t>;
using NetworkKeyView = std::span<const uint8_t, 16>;

// The default network password of the HomePlug AV standard; only used to
// recognise networks still on the default key.
inline constexpr const char* kDefaultNetworkPassword = "HomePlugAV";

// Which program the frames are for: the test runner's devices expect some
// requests longer (zero-padded).
enum class CommProfile : uint8_t {
    Main,
    TestRunner,
};

// Where a station-list or network-information confirm keeps the fields of
// the network block that every form carries.
struct NetworkBlockLayout {
    size_t nid;
    size_t snid;
    size_t tei;
    size_t role;
    size_t mac;
    size_t ccoTei;
};

class CDeviceOskel {
public:
    explicit CDeviceOskel(CommProfile profile = CommProfile::Main) : m_profile(profile) {}
    virtual ~CDeviceOskel() = default;
    CDeviceOskel(const CDeviceOskel&) = delete;
    CDeviceOskel& operator=(const CDeviceOskel&) = delete;

    virtual ChipFamily Family() const { return ChipFamily::Oskel; }

    virtual std::optional<mme::MMEHeader> ParseMMEHeader(std::span<const uint8_t> frame) const;
    virtual bool IsRequestMMType(uint16_t mmType) const { return mmType <= mme::MMTYPE_GET_VERSION_REQ; }
    virtual bool IsGetVersionConfirm(uint16_t mmType) const { return mmType == mme::MMTYPE_GET_VERSION_CNF; }
    virtual int GetMaxReadChunk() const { return 1024; }
    virtual int GetPIBLength() const { return 16252; }
    // The protocol this family's transfer builders speak.
    virtual TransferPath GetTransferPath() const { return TransferPath::WriteModule; }

    [[nodiscard]] virtual int BuildGetVersionRequest(const _MacAddress& source, const _MacAddress& destination,
                                                     MMEFrameBuffer& frame) const;
    // Fills deviceId, versionLength, version and deviceMac; 1 for another
    // type, 10 when a field the rule needs lies outside the frame.
    [[nodiscard]] virtual int ParseGetVersionConfirm(std::span<const uint8_t> frame, sDeviceInfo& info) const;

    [[nodiscard]] virtual int BuildNetworkInfoRequest(const _MacAddress& source, const _MacAddress& destination,
                                                      MMEFrameBuffer& frame) const;
    [[nodiscard]] virtual int BuildStationListRequest(const _MacAddress& source, const _MacAddress& destination,
                                                      uint8_t startIndex, MMEFrameBuffer& frame) const;

    // Station list: appends the stations, sets `nextIndex` (0: no further page);
    // 1 for another type, 10 when the fixed fields lie outside the frame.
    [[nodiscard]] virtual int ParseStationListConfirm(std::span<const uint8_t> frame, sNetworkInfo& info,
                                                      uint8_t& nextIndex) const;
    // Network information (one page); 10 for another type or a short frame.
    [[nodiscard]] virtual int ParseNetworkInfoConfirm(std::span<const uint8_t> frame, sNetworkInfo& info) const;

    // Read module: asks for min(max chunk, total - readOffset) bytes at readOffset.
    [[nodiscard]] virtual int BuildReadModuleRequest(sMMEParams& params, uint32_t total, MMEFrameBuffer& frame) const;
    // Appends the data; 4 while below `total`, 0 at the end, 1 when the data
    // would leave the frame or the buffer or makes no progress.
    [[nodiscard]] virtual int ParseReadModuleConfirm(std::span<const uint8_t> frame, sMMEParams& params,
                                                     uint32_t total) const;
    // Write-module chunk (this family) or module operation (Caldra and later),
    // by params.operation.
    [[nodiscard]] virtual int BuildWriteRequest(sMMEParams& params, MMEFrameBuffer& frame) const;
    // Write-module confirm (this family) or module-operation confirm (Caldra and later).
    [[nodiscard]] virtual int ParseWriteConfirm(std::span<const uint8_t> frame, sMMEParams& params) const;
    [[nodiscard]] virtual int BuildCommitRequest(const sMMEParams& params, MMEFrameBuffer& frame) const;
    [[nodiscard]] virtual int ParseCommitConfirm(std::span<const uint8_t> frame) const;

    [[nodiscard]] virtual int BuildSetLocalKeyRequest(const _MacAddress& source, const _MacAddress& destination,
                                                      NetworkKeyView nmk, MMEFrameBuffer& frame) const;
    [[nodiscard]] virtual int BuildSetRemoteKeyRequest(const _MacAddress& source, const _MacAddress& destination,
                                                       NetworkKeyView nmk, const _MacAddress& remote,
                                                       NetworkKeyView dak, MMEFrameBuffer& frame) const;
    // The status byte; 10 for another type or a frame without one.
    [[nodiscard]] virtual int ParseSetKeyConfirm(std::span<const uint8_t> frame) const;

    [[nodiscard]] virtual int BuildResetRequest(const _MacAddress& source, const _MacAddress& destination,
                                                MMEFrameBuffer& frame) const;
    [[nodiscard]] virtual int BuildFactoryDefaultsRequest(const _MacAddress& source,
                                                          const _MacAddress& destination,
                                                          MMEFrameBuffer& frame) const;
    // 3 when the payload length exceeds the record's payload.
    [[nodiscard]] virtual int BuildSetPropertyRequest(const _MacAddress& source, const _MacAddress& destination,
                                                      const sDeviceProperty& property, MMEFrameBuffer& frame) const;
    // A confirm that carries only a status (reset, factory defaults, set
    // property, set key, commit; `confirmType`): the status byte, 0 when the
    // device took the request; 10 for another type or a frame without one.
    [[nodiscard]] virtual int ParseStatusConfirm(std::span<const uint8_t> frame, uint16_t confirmType) const;

    // A fence: a read of the family's block on its transfer path, of a place
    // and length that no other request asks (kFenceLength bytes at an odd
    // offset that moves with `serial`), so that only this request can cause
    // its answer. An adapter answers in the order asked: once the fence's
    // answer (data or a refusal) is in, every answer to an earlier request is too.
    [[nodiscard]] virtual int BuildFenceRequest(const _MacAddress& source, const _MacAddress& destination,
                                                uint32_t serial, MMEFrameBuffer& frame) const;

    // True when `confirm`, of the request's confirm type and from its device,
    // answers `request` (one this family built): it echoes what the request
    // asked. Read module: the module and offset, and no more data than asked;
    // write module: the module, offset and count of the chunk (a refusal may
    // count 0); commit: the commit byte. A confirm that carries no such field
    // (version, keys, status confirms, station pages) answers by its type.
    [[nodiscard]] virtual bool AnswersRequest(std::span<const uint8_t> request,
                                              std::span<const uint8_t> confirm) const;
    // True when `block` is one whole parameter block of this family: exactly
    // the family's PIB length.
    [[nodiscard]] virtual bool IsWholeBlock(std::span<const uint8_t> block) const;

    // Image checks before a transfer: 0 good, 1 bad, 52 another chip's firmware.
    [[nodiscard]] virtual int SetPIBChecksum(std::span<uint8_t> image) const;
    [[nodiscard]] virtual int VerifyPIBImage(DeviceChipId chip, std::span<const uint8_t> image, uint8_t& type) const;
    [[nodiscard]] virtual int VerifyFirmwareImage(DeviceChipId chip, std::span<const uint8_t> image,
                                                  uint8_t& type) const;

    // Keys derived from a text, returned by value (the derivation state is wiped).
    virtual std::array<uint8_t, 16> GetNMKFromPassword(const std::string& text) const;
    virtual std::array<uint8_t, 16> GetDAKFromPassword(const std::string& text) const;
    virtual bool IsNMKDefault(NetworkKeyView nmk) const;
    virtual std::string GetDefaultNetworkName() const;

    CommProfile Profile() const { return m_profile; }

protected:
    // The bytes a fence reads: fewer than any other read asks.
    static constexpr uint16_t kFenceLength = 4;
    // Where the fence of `serial` reads: an odd offset inside the block,
    // where no chunk of a read (whole chunks from 0) starts.
    uint32_t FenceOffset(uint32_t serial) const;

    // A request length by profile.
    size_t Length(size_t main, size_t testRunner) const
    {
        return m_profile == CommProfile::TestRunner ? testRunner : main;
    }

    // The shared version-confirm engine; each family passes its rule.
    int ParseVersionByRule(std::span<const uint8_t> frame, sDeviceInfo& info, mme::VersionRuleKind rule) const;

    // Builds into `out`; a failed allocation gives 2 and leaves `out` empty.
    template <typename Fn>
    static int Build(MMEFrameBuffer& out, Fn&& fill)
    {
        try {
            out = fill();
            return MME_OK;
        } catch (const std::bad_alloc&) {
            out.clear();
            return MME_NO_MEMORY;
        }
    }

    // Copies those fields into `info`; false, copying nothing, when one lies
    // outside the frame.
    static bool ReadNetworkBlock(std::span<const uint8_t> frame, const NetworkBlockLayout& at, sNetworkInfo& info);

    // The number of networks a network-information confirm names at `offset`,
    // just before its first network block; nullopt for another type or a frame
    // that ends first. An adapter in no network sends 0 and no block.
    static std::optional<uint8_t> NetworkCount(std::span<const uint8_t> frame, size_t offset);

    // Appends `length` bytes from `offset` of the confirm to params.readBuffer
    // at `at` and moves `at` on; false, copying nothing, when they would leave
    // the frame or the buffer.
    static bool AppendReadData(std::span<const uint8_t> frame, size_t offset, size_t length, sMMEParams& params,
                               uint32_t& at);

    // True for a management frame of this type.
    static bool HasType(std::span<const uint8_t> frame, uint16_t mmType)
    {
        auto header = mme::ParseHeader(frame);
        return header && header->mmType == mmType;
    }

private:
    CommProfile m_profile;
};
