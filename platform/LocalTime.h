#pragma once
// Local calendar time and the two texts the programs print it as. Kept apart
// from the OS calls so that the logs can stamp their lines without them.

#include <string>

// Local calendar time split into the fields the time texts print.
struct sLocalTime
{
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// The current local time.
sLocalTime LocalTimeNow();
// "%02d:%02d:%02d.%03d": hour, minute, second, milliseconds (5 ms gives
// "005", so times sort as text).
std::string FormatTimeText(const sLocalTime& t);
// "%02d-%02d-%04d (mm-dd-yyyy)  %02d:%02d:%02d.%03d": month, day, year,
// then the time as above; two spaces after the bracket.
std::string FormatDateTimeText(const sLocalTime& t);
