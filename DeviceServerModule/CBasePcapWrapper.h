#pragma once
// The capture interface below the adapter table: list, open, capture on and
// send through interfaces. One real implementation; tests use a fake.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/MacAddress.h"

// An open capture handle; null when none. Opaque to everyone but its wrapper.
using CaptureHandle = void*;

// Gets each captured frame on the capture thread of its handle.
using FrameSink = std::function<void(CaptureHandle, std::span<const std::uint8_t>)>;

class CBasePcapWrapper {
public:
    virtual ~CBasePcapWrapper() = default;

    // Reads the interface's current MAC; false when it cannot be read or its
    // first three bytes are zero.
    [[nodiscard]] virtual bool GetAdapterMAC(const std::string& sourceName, _MacAddress& mac) = 0;
    // Makes the handle's capture loop return; a null handle does nothing.
    virtual void BreakLoop(CaptureHandle handle) = 0;
    // Stops the handle's capture thread (break and join), then closes it.
    virtual void Close(CaptureHandle handle) = 0;
    // Lists the capture devices' names in the library's order.
    virtual void FindAllDevices(std::vector<std::string>& names) = 0;
    // The description of a listed device; empty when none.
    [[nodiscard]] virtual std::string GetDescription(const std::string& sourceName) = 0;
    // Opens a device for capture with the filter installed; null on failure.
    [[nodiscard]] virtual CaptureHandle Open(const std::string& sourceName) = 0;
    // Starts the handle's capture thread, which hands frames to the sink until
    // the loop is broken. A null handle starts nothing.
    virtual void StartCapture(CaptureHandle handle, FrameSink sink) = 0;
    // Sends the bytes as one frame, waiting a bounded time for room while the
    // interface is behind: 0 sent, -1 failed, 4 an exception inside.
    [[nodiscard]] virtual int SendPacket(CaptureHandle handle, std::span<const std::uint8_t> frame) = 0;
    // Frames the kernel had for the handle but dropped because its capture
    // ring was full, since it was opened (a count that wraps at 2^32);
    // false when it cannot be read.
    [[nodiscard]] virtual bool GetDroppedFrames(CaptureHandle handle, std::uint32_t& dropped) = 0;
};
