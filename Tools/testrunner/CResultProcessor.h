#pragma once
// One test case's result: what was tested, on which device, when, and with
// which outcome. The suite keeps copies in recording order for the report.

#include <cstdint>
#include <string>

// Which device list the report prints under a result.
enum class eResultTable : int32_t {
    None = -1,
    LocalDevices = 0,
    RemoteDevices = 1,
};

class CResultProcessor {
public:
    CResultProcessor() = default;
    virtual ~CResultProcessor();
    CResultProcessor(const CResultProcessor&) = default;
    CResultProcessor& operator=(const CResultProcessor&) = default;
    CResultProcessor(CResultProcessor&&) = default;
    CResultProcessor& operator=(CResultProcessor&&) = default;

    int32_t status = 1; // 0 success, 1 failure, any other value not tested
    eResultTable tableKind = eResultTable::None;
    std::string title;
    std::string description;
    std::string statusText;
    std::string startTime; // "hh:mm:ss.ms" when the test case began
    std::string stopTime;  // when the result was recorded
    std::string localMac;  // the device MAC as text, or "N/A"
    std::string nicMac;    // the interface MAC as text, or "All NICs"
    std::string firmware = "N/A";
};
