#pragma once
// Helpers the core's tests share.

#include <cstddef>
#include <string>

#include "fixtures/FileBytes.h"

namespace zemtest {

// The whole file as text; empty when it cannot be read.
inline std::string ReadAll(const std::string& path)
{
    const auto bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// How often `part` is in `text`, not overlapping.
inline size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++n;
    }
    return n;
}

} // namespace zemtest
