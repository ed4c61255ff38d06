#pragma once
// Helpers the core's tests share.

#include <string>

#include "fixtures/FileBytes.h"

namespace zemtest {

// The whole file as text; empty when it cannot be read.
inline std::string ReadAll(const std::string& path)
{
    const auto bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace zemtest
