#include "CIniFile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

namespace {

std::string_view Trim(std::string_view text)
{
    const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && isSpace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

std::string CIniFile::ReadValue(const std::string& path, const std::string& section, const std::string& key,
                                const std::string& fallback, size_t maxLength)
{
    // Only a regular file is read: a pipe or device in its place would block
    // the caller or never end.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return fallback;
    }
    std::ifstream file(path);
    if (!file) {
        return fallback;
    }
    return ReadValueFrom(file, section, key, fallback, maxLength);
}

std::string CIniFile::ReadValueFrom(std::istream& file, const std::string& section, const std::string& key,
                                    const std::string& fallback, size_t maxLength)
{
    const std::string_view wantedSection = Trim(section);
    const std::string_view wantedKey = Trim(key);
    bool inSection = false;
    bool firstLine = true;
    std::string line;
    while (std::getline(file, line)) {
        std::string_view text = line;
        if (firstLine && text.starts_with("\xEF\xBB\xBF")) {
            text.remove_prefix(3);  // UTF-8 byte-order mark of files saved by some editors
        }
        firstLine = false;
        text = Trim(text);
        if (text.empty() || text.front() == ';' || text.front() == '#') {
            continue;
        }
        if (text.front() == '[') {
            const size_t close = text.find(']');
            inSection = close != std::string_view::npos && EqualNoCase(Trim(text.substr(1, close - 1)), wantedSection);
            continue;
        }
        if (!inSection) {
            continue;
        }
        const size_t eq = text.find('=');
        if (eq == std::string_view::npos || !EqualNoCase(Trim(text.substr(0, eq)), wantedKey)) {
            continue;
        }
        std::string_view value = Trim(text.substr(eq + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        return std::string(value.substr(0, maxLength));
    }
    return fallback;
}
