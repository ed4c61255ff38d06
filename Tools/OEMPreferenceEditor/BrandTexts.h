#pragma once
// Brand and maker texts shared by the two desktop programs and the OEM file's
// defaults. All addresses sit on reserved .example domains.

#include <string_view>

namespace brand {

// The brand that ships the programs: its default application name, web host
// and copyright line (the OEM preference file's defaults).
inline constexpr std::u16string_view kAppName = u"Morvaine Lumenar";
inline constexpr std::u16string_view kWebHost = u"www.morvaine-lumenar.example";
inline constexpr std::u16string_view kCopyright = u"Copyright (C) 2013 Morvaine Lumenar. All rights reserved.";
inline constexpr std::u16string_view kOui = u"00:B0:52";

// The maker of the programs: the site an About box's link opens.
inline constexpr std::string_view kMakerUrl = "https://www.brasvold-selmaro.example/";

// The folder names under the per-user data folder.
inline constexpr std::string_view kMakerFolder = "Brasvold Selmaro";
inline constexpr std::string_view kProductFolder = "ZEM";

} // namespace brand
