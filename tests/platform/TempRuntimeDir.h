#pragma once
// Test helper: a private runtime folder per test process, so pipes and
// named mutexes of tests running in parallel never meet.

#include <filesystem>
#include <string>

#include <stdlib.h>

#include "platform/CRuntimeDir.h"

class TempRuntimeDir
{
public:
    TempRuntimeDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "halvex-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
            CRuntimeDir::SetOverride(m_path);
        }
    }
    ~TempRuntimeDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempRuntimeDir(const TempRuntimeDir&) = delete;
    TempRuntimeDir& operator=(const TempRuntimeDir&) = delete;

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};
