#include "ReleaseText.h"

#include <algorithm>
#include <array>

std::string MonthName(int month)
{
    static constexpr std::array<std::string_view, 12> kNames = {
        "January", "February", "March", "April", "May", "June",
        "July", "August", "September", "October", "November", "December",
    };
    return month >= 1 && month <= 12 ? std::string(kNames[static_cast<std::size_t>(month - 1)]) : std::string();
}

std::string ReleaseText(std::string_view yyyymmdd)
{
    const std::string_view year = yyyymmdd.substr(0, 4);
    const std::string_view month = yyyymmdd.substr(std::min<std::size_t>(4, yyyymmdd.size()), 2);
    const std::string_view day = yyyymmdd.substr(std::min<std::size_t>(6, yyyymmdd.size()), 2);
    int number = 0;
    for (char c : month) {
        number = c >= '0' && c <= '9' ? number * 10 + (c - '0') : -1000;
    }
    return "Released: " + MonthName(number) + " " + std::string(day) + ", " + std::string(year);
}
