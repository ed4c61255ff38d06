#include "LocalTime.h"

#include <cstdio>
#include <ctime>

sLocalTime LocalTimeNow()
{
    timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm {};
    localtime_r(&ts.tv_sec, &tm);
    return sLocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                      tm.tm_min,         tm.tm_sec,     static_cast<int>(ts.tv_nsec / 1000000)};
}

std::string FormatTimeText(const sLocalTime& t)
{
    char text[64];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", t.hour, t.minute, t.second, t.millisecond);
    return text;
}

std::string FormatDateTimeText(const sLocalTime& t)
{
    char text[96];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d (mm-dd-yyyy)  %02d:%02d:%02d.%03d", t.month, t.day, t.year, t.hour,
                  t.minute, t.second, t.millisecond);
    return text;
}
