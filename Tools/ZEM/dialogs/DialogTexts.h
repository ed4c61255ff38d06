#pragma once
// Texts the device dialogs share.

// The program's name: the caption of boxes that name no caption of their own.
inline constexpr const char* kProgramName = "ZEM";

inline constexpr const char* kDakHelpText =
    "The password typically appears as a number and letter code in group of four seperated by dashes. "
    "\r\n\r\nFor example: QW3T-PL7M-ZN4D-HV2C. It is found on the device or packaging.";
inline constexpr const char* kNameTooLongText = "Length should be less than 260 characters";
inline constexpr const char* kInvalidNameCaption = "Invalid Device Name.";
inline constexpr const char* kEmptyNameText = "Device name cannot be empty.";
inline constexpr const char* kNameUsedText =
    "The device name you have specified is already associated with another device.";
inline constexpr const char* kInvalidDakText = "Invalid DAK.";
