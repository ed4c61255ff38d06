#pragma once
// Reading and writing the OEM preference file "OEMPrefs.dat" as the editor
// and the main program share it.

#include <filesystem>

#include "OEMPrefs.h"

class COEMPrefsFile
{
public:
    enum class Source {
        File,      // read from the file (however short or damaged)
        Defaults,  // the file could not be opened: defaults, nothing written
    };

    // The file in the data folder (empty when the folder is unknown).
    [[nodiscard]] static std::filesystem::path DefaultPath();

    // Fills `prefs` from the file, or with the defaults when it cannot be
    // opened or is not a regular file. Never writes anything.
    static Source Read(const std::filesystem::path& path, sOEMPrefs& prefs);

    // Writes the record through a temporary file (0600) in the same folder,
    // renamed over the old file, so a failed save leaves the old file whole.
    // False when the folder is missing or not writable: the folder is never
    // created here.
    [[nodiscard]] static bool Write(const std::filesystem::path& path, const sOEMPrefs& prefs);
};
