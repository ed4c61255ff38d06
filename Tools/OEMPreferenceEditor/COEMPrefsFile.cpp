#include "COEMPrefsFile.h"

#include <array>
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CDataFolder.h"
#include "platform/FileIO.h"

std::filesystem::path COEMPrefsFile::DefaultPath()
{
    const std::filesystem::path dir = CDataFolder::Path();
    return dir.empty() ? dir : dir / kOEMPrefsFileName;
}

COEMPrefsFile::Source COEMPrefsFile::Read(const std::filesystem::path& path, sOEMPrefs& prefs)
{
    // Non-blocking open so a FIFO planted at the path cannot hang the reader;
    // anything but a regular file counts as a file that does not open.
    const int fd = path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) {
            close(fd);
        }
        prefs = OEMDefaults();
        return Source::Defaults;
    }
    // Only the layout's bytes are read; a read error ends the file there.
    std::array<uint8_t, kOEMPrefsFileSize> buf{};
    std::size_t got = 0;
    while (got < buf.size()) {
        const ssize_t n = read(fd, buf.data() + got, buf.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    prefs = DecodeOEMPrefs(std::span(buf).first(got));
    return Source::File;
}

bool COEMPrefsFile::Write(const std::filesystem::path& path, const sOEMPrefs& prefs)
{
    if (path.empty() || !path.has_filename()) {
        return false;
    }
    const auto bytes = EncodeOEMPrefs(prefs);
    return ReplaceFile(path.string(), bytes);
}
