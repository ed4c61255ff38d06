#pragma once
// sAPConfigParam: the wireless settings an access-point write asks for.

#include <string>

struct sAPConfigParam
{
    std::string ssid;       // empty: not changed
    std::string passPhrase; // the key; empty: none. A secret: never logged
    std::string authType;   // a security-mode name, e.g. "WPA2-PSK"
};
