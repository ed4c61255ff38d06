#pragma once
// The release line of the About boxes, "Released: November 01, 2013", from a
// release date literal "YYYYMMDD", and the English month names behind it.

#include <string>
#include <string_view>

// "January" to "December" for 1 to 12; empty for any other number.
[[nodiscard]] std::string MonthName(int month);

// "Released: <month name> <DD>, <YYYY>" with the day and year digits as they
// stand in the literal and the month named from its two digits.
[[nodiscard]] std::string ReleaseText(std::string_view yyyymmdd);
