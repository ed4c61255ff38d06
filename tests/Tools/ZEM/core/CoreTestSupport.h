#pragma once
// Helpers the core's tests share.

#include <fstream>
#include <sstream>
#include <string>

namespace zemtest {

// The whole file as bytes; empty when it cannot be read.
inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace zemtest
