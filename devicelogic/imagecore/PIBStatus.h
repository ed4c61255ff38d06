#pragma once
// The result of every parameter-block accessor and manager operation. The
// values are fixed: callers and logs compare them as numbers.

namespace halvex {

enum class PIBStatus : int {
    PIB_OK = 0,
    PIB_FIELD_ABSENT = 1,     // optional field or flag byte not 1; managers' plain failure
    PIB_IMAGE_INVALID = 2,    // chain checksums, validator or cross-field rule failed
    PIB_VERSION_MISMATCH = 3, // at attach: version differs from the family's
    PIB_NOT_VALIDATED = 4,    // per call: not valid; at NVM load: manifest element missing
    PIB_NO_IMAGE = 5,         // no block attached
    PIB_WRONG_VERSION = 6,    // per call: version differs, or below a gate minimum
    PIB_WRONG_LENGTH = 7,     // length differs, or the buffer is too short for the field
    PIB_OUT_OF_RANGE = 8,     // argument outside the field's range, or entry invalid
    PIB_TABLE_FULL = 10,
    PIB_FEATURE_OFF = 11,
    PIB_BAD_INDEX = 12,
    PIB_VERSION_TOO_OLD = 26,
    PIB_NOTHING_ADDED = 29,
};

constexpr int ToInt(PIBStatus s)
{
    return static_cast<int>(s);
}

} // namespace halvex
