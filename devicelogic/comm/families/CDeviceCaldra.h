#pragma once
// Caldra family: version rule with the identifier at 277, module-operation
// transfers and NVM-chain parameter blocks.

#include "devicelogic/comm/families/CDeviceBrivo.h"

class CDeviceCaldra : public CDeviceBrivo {
public:
    using CDeviceBrivo::CDeviceBrivo;
    ChipFamily Family() const override { return ChipFamily::Caldra; }
    // The whole block the family validates, in either profile.
    int GetPIBLength() const override { return 8836; }
    TransferPath GetTransferPath() const override { return TransferPath::ModuleOperation; }
    [[nodiscard]] int ParseGetVersionConfirm(std::span<const uint8_t> frame, sDeviceInfo& info) const override;
    // Module operation (0xA0B0) for every step of a transfer; an unknown step
    // is refused (1) rather than built short.
    [[nodiscard]] int BuildWriteRequest(sMMEParams& params, MMEFrameBuffer& frame) const override;
    [[nodiscard]] int ParseWriteConfirm(std::span<const uint8_t> frame, sMMEParams& params) const override;
    // A module-operation read of the PIB (as a PIB read's chunks, but short and at an odd offset).
    [[nodiscard]] int BuildFenceRequest(const _MacAddress& source, const _MacAddress& destination, uint32_t serial,
                                        MMEFrameBuffer& frame) const override;
    // Module operations: the confirm repeats the operation, and the session
    // (start, chunk, commit), the module and offset (chunk, read) of its
    // request; a read sends no more than it asked for. Other requests as Brivo.
    [[nodiscard]] bool AnswersRequest(std::span<const uint8_t> request,
                                      std::span<const uint8_t> confirm) const override;
    // An NVM image whose chain ends at its last byte, with a PIB of the family's length.
    [[nodiscard]] bool IsWholeBlock(std::span<const uint8_t> image) const override;

    // NVM-chain images: the PIB header is finalised in place; both checks
    // walk the whole chain and the manifest's chip text.
    [[nodiscard]] int SetPIBChecksum(std::span<uint8_t> image) const override;
    [[nodiscard]] int VerifyPIBImage(DeviceChipId chip, std::span<const uint8_t> image, uint8_t& type) const override;
    [[nodiscard]] int VerifyFirmwareImage(DeviceChipId chip, std::span<const uint8_t> image,
                                          uint8_t& type) const override;

protected:
    // Session start: 23 when the PIB holds no PIB header (the caller
    // finalises that header through SetPIBChecksum before the transfer).
    int BuildSessionStart(sMMEParams& params, MMEFrameBuffer& frame) const;
};
