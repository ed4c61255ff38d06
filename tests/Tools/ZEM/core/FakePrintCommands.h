#pragma once
// Stand-ins for lpstat and lp in a test folder: shell scripts that record
// their arguments one per line and answer as the test sets them up.

#include <chrono>
#include <fstream>
#include <string>

#include <sys/stat.h>

#include "Tools/ZEM/core/CReportPrinter.h"
#include "Tools/ZEM/core/CoreTestSupport.h"

namespace zemtest {

class FakePrintCommands
{
public:
    explicit FakePrintCommands(std::string folder) : m_folder(std::move(folder)) {}

    // lpstat -d answers with `output` and `exitCode`; `hang` makes it sleep first.
    void Lpstat(const std::string& output, int exitCode = 0, bool hang = false)
    {
        Write("lpstat", std::string(hang ? "sleep 30\n" : "") + "printf '%s' '" + output + "'\nexit " +
                            std::to_string(exitCode));
    }
    void Lp(int exitCode, const std::string& message = "")
    {
        Write("lp", "echo '" + message + "'\nexit " + std::to_string(exitCode));
    }

    [[nodiscard]] sPrintCommands Commands(std::chrono::milliseconds bound = std::chrono::seconds(10)) const
    {
        return {m_folder + "/lpstat", m_folder + "/lp", bound};
    }
    // The arguments a command got, one per line; empty when it never ran.
    [[nodiscard]] std::string Args(const std::string& name) const { return ReadAll(m_folder + "/" + name + ".args"); }

private:
    void Write(const std::string& name, const std::string& body)
    {
        const std::string path = m_folder + "/" + name;
        std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << path
                            << ".args'\n"
                            << body << "\n";
        ::chmod(path.c_str(), 0755);
    }

    std::string m_folder;
};

}  // namespace zemtest
