// Test program: Quillon with the suite's sleeps shortened. It runs the same
// suite over the same device logic as the program, but each sleep the suite
// asks for is written to a log (one number a line) and then slept divided.
//
//   quillon-short-sleeps --sleep-divisor N --sleep-log FILE
#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include "CLogicFacade.h"
#include "QuillonProgram.h"
#include "platform/COSCalls.h"

namespace {

class ShortSleepOSCalls : public CBaseOSCalls {
public:
    ShortSleepOSCalls(uint32_t divisor, std::FILE* log) : m_divisor(divisor), m_log(log) {}

    std::string GetModuleDirectory(const char* name) override { return m_os.GetModuleDirectory(name); }
    int StartDeviceServer() override { return m_os.StartDeviceServer(); }
    sServerReason GetStartReason() override { return m_os.GetStartReason(); }
    sServerReason GetNoInterfaceReason() override { return m_os.GetNoInterfaceReason(); }
    std::string ReadTestSetting(const char* section, const char* key) override
    {
        return m_os.ReadTestSetting(section, key);
    }
    std::string GetDateTimeText() override { return m_os.GetDateTimeText(); }
    std::string GetTimeText() override { return m_os.GetTimeText(); }
    void SleepFor(uint32_t milliseconds) override
    {
        std::fprintf(m_log, "%u\n", milliseconds);
        std::fflush(m_log);
        m_os.SleepFor(milliseconds / m_divisor);
    }
    long GetCurrentPid() override { return m_os.GetCurrentPid(); }
    uint32_t GetMilliseconds() override { return m_os.GetMilliseconds(); }

private:
    COSCalls& m_os = COSCalls::GetInstance();
    uint32_t m_divisor;
    std::FILE* m_log;
};

} // namespace

int main(int argc, char** argv)
{
    uint32_t divisor = 0;
    std::string logPath;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        const std::string_view value = argv[i + 1];
        if (option == "--sleep-divisor") {
            std::from_chars(value.data(), value.data() + value.size(), divisor);
        } else if (option == "--sleep-log") {
            logPath = value;
        }
    }
    std::FILE* log = logPath.empty() ? nullptr : std::fopen(logPath.c_str(), "w");
    if (divisor == 0 || log == nullptr) {
        std::cerr << "usage: quillon-short-sleeps --sleep-divisor N --sleep-log FILE\n";
        return 2;
    }
    ShortSleepOSCalls os(divisor, log);
    CLogicFacade facade;
    const int code = RunQuillon(facade, os, std::cout);
    std::fclose(log);
    return code;
}
