#pragma once
// The per-user data folder of the desktop programs, where the OEM preference
// file, the history, the log and the report live:
// $XDG_DATA_HOME (default ~/.local/share) + "Brasvold Selmaro/ZEM/".

#include <filesystem>

class CDataFolder
{
public:
    // The folder's path, whether or not it exists. Empty when neither an
    // absolute $XDG_DATA_HOME nor a home folder is known.
    [[nodiscard]] static std::filesystem::path Path();

    // Creates the folder with its missing parents, each 0700, then checks the
    // two folders of our own are real directories owned by this user and
    // tightens them to 0700. True when the folder is usable. The editor never
    // calls this: only the main program brings the folder into being.
    [[nodiscard]] static bool Ensure();
};
