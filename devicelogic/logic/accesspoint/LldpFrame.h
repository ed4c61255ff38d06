#pragma once
// Reading the LLDP frames that access points announce themselves with: the
// TLV walk, and the announcement an access point's frame carries.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/MacAddress.h"

inline constexpr uint16_t kEtherTypeLLDP = 0x88CC;
inline constexpr uint8_t kLldpTlvEnd = 0;
inline constexpr uint8_t kLldpTlvSystemDescription = 6;
inline constexpr uint8_t kLldpTlvManagementAddress = 8;
// Longest identity text kept (the record's text field).
inline constexpr size_t kLldpTextMax = 255;

// The value of the n-th TLV (from 1) of `type` (7 bits) in an Ethernet frame,
// walking from byte 14 with 9-bit lengths; nothing when there is none. The
// walk stops at the End TLV and at the first TLV that runs past the frame.
std::optional<std::span<const uint8_t>> FindLLDPTLV(std::span<const uint8_t> frame, uint8_t type, int n);

// Why a frame is not an access point's announcement.
enum class eLldpVerdict {
    Accepted,
    Short,          // no room for the Ethernet header
    NoDescription,  // no System Description TLV
    OwnIdentity,    // "ORV ZEM...": this system's identity frame (or another instance's)
    NotAccessPoint, // the description does not begin with "Quarvelist"
};

struct sLldpAnnouncement
{
    _MacAddress apMac;               // the frame's source
    std::string text;                // System Description, at most 255 bytes
    std::vector<uint32_t> addresses; // IPv4 management addresses, host order, 0.0.0.0 left out
};

// Reads an LLDP frame (the caller checked the EtherType). Management
// addresses count only with address-string length 5 and subtype 1 (IPv4).
eLldpVerdict ParseAPAnnouncement(std::span<const uint8_t> frame, sLldpAnnouncement& out);
