#pragma once
// Results and the status callback of the device logic, shared by the facade,
// the operations layer and the interface information.

#include <functional>
#include <string>

// The facade's own results; any other value comes up unchanged from the comm
// module or the parameter-block managers, so this stays a plain enum.
enum eLogicResult : int {
    LOGIC_SUCCESS = 0,
    LOGIC_FAILURE = 1,               // also: access point busy or not listed
    LOGIC_EXCEPTION = -1,            // exception caught, or an image file that cannot be read
    LOGIC_AP_WAIT = 2,               // access-point session waiting
    LOGIC_NEW_DEVICE_NOT_FOUND = 11, // no new station took the key
    LOGIC_NAME_LENGTH = 14,          // network name shorter than 4 or longer than 24
    LOGIC_AP_TIMEOUT = 38,           // no answer from an access point within 10 s
    LOGIC_INVALID_PIB = 49,
    LOGIC_INVALID_FIRMWARE = 50,
    LOGIC_PIB_EXCEPTION = -10,       // exception during a parameter-block read-modify-write
};

// Status types the device logic sends.
inline constexpr int kStatusProgress = 0; // a text for the user's status line
inline constexpr int kStatusTrace = 2;    // a trace line for the log

// The caller's status callback: a type and a text.
using LogicStatusCBFn = std::function<void(int type, std::string text)>;
