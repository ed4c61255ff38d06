// Replays corpus files through a fuzz target without libFuzzer: each
// argument is a file or a folder of files. An argument that holds no file
// fails, so a corpus that went missing never passes unnoticed.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "common/FuzzInput.h"

namespace {

std::vector<std::filesystem::path> FilesOf(const std::filesystem::path& argument)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    if (std::filesystem::is_regular_file(argument, error)) {
        files.push_back(argument);
    } else if (std::filesystem::is_directory(argument, error)) {
        for (const auto& entry : std::filesystem::directory_iterator(argument, error)) {
            if (entry.is_regular_file(error)) {
                files.push_back(entry.path());
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <corpus file or folder>...\n", argv[0]);
        return 2;
    }
    size_t replayed = 0;
    for (int i = 1; i < argc; ++i) {
        const auto files = FilesOf(argv[i]);
        if (files.empty()) {
            std::fprintf(stderr, "%s: no corpus file in %s\n", argv[0], argv[i]);
            return 1;
        }
        for (const auto& file : files) {
            // Named before it runs: a broken oracle aborts, and this line says which input did it.
            std::printf("%s\n", file.c_str());
            std::fflush(stdout);
            std::ifstream in(file, std::ios::binary);
            const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            if (!in.good() && !in.eof()) {
                std::fprintf(stderr, "%s: cannot read %s\n", argv[0], file.c_str());
                return 1;
            }
            (void)LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++replayed;
        }
    }
    std::printf("%zu corpus inputs replayed\n", replayed);
    return 0;
}
