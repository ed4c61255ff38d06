#pragma once
// The README's shell blocks, for the tests that run its commands as a user
// pastes them, with `sudo` standing for root, who runs them there.

#include <fstream>
#include <string>
#include <vector>

// The shell blocks (between ``` lines) of the README, in order: from the
// first line that begins with `from` (from the top when it is empty) up to
// the next line that begins with `to` (to the end when it is empty).
inline std::vector<std::string> ReadmeBlocks(const std::string& from = {}, const std::string& to = {})
{
    std::ifstream in(std::string(HALVEX_SOURCE_DIR) + "/README.md");
    std::vector<std::string> found;
    std::string line;
    std::string block;
    bool started = from.empty();
    bool inside = false;
    while (std::getline(in, line)) {
        if (!started) {
            started = line.starts_with(from);
            continue;
        }
        if (!inside && !to.empty() && line.starts_with(to)) {
            break;
        }
        if (line.starts_with("```")) {
            if (inside) {
                found.push_back(block);
            }
            inside = !inside;
            block.clear();
        } else if (inside) {
            block += line + "\n";
        }
    }
    return found;
}

// The README's shell blocks that hold `word`.
inline std::vector<std::string> ReadmeBlocksWith(const std::string& word)
{
    std::vector<std::string> found;
    for (const std::string& block : ReadmeBlocks()) {
        if (block.find(word) != std::string::npos) {
            found.push_back(block);
        }
    }
    return found;
}

// What goes before pasted commands that root runs in `tree`: `sudo` a no-op.
inline std::string AsRootIn(const std::string& tree)
{
    return "set -u\nsudo() { \"$@\"; }\ncd '" + tree + "'\n";
}
