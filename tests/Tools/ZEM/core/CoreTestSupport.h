#pragma once
// Helpers the core's tests share.

#include <cstddef>
#include <string>

#include "fixtures/FileBytes.h"
#include "fixtures/TextSearch.h"

namespace zemtest {

// The whole file as text; empty when it cannot be read.
inline std::string ReadAll(const std::string& path)
{
    const auto bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

using ::Occurrences;

} // namespace zemtest
