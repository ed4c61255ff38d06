#pragma once
// A small reader of ini settings files: [section] headers and key=value
// lines, sections and keys matched without regard to case.

#include <cstddef>
#include <iosfwd>
#include <string>

class CIniFile
{
public:
    // The value of `key` in `section` of the file at `path`: trimmed, one
    // pair of enclosing quotes removed, at most maxLength characters. The
    // first match wins. `fallback` when the file, section or key is missing,
    // or when `path` is not a regular file (a pipe, a device, a folder).
    // Lines starting with ';' or '#' are comments.
    static std::string ReadValue(const std::string& path, const std::string& section, const std::string& key,
                                 const std::string& fallback = {}, size_t maxLength = 260);
    // The same lookup over text already open.
    static std::string ReadValueFrom(std::istream& text, const std::string& section, const std::string& key,
                                     const std::string& fallback = {}, size_t maxLength = 260);
};
