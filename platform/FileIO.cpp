#include "FileIO.h"

#include <cerrno>
#include <cstdio>  // renameat2

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CDescriptor.h"

namespace {

bool WriteBytes(int fd, const void* data, size_t size)
{
    const auto* next = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, next, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        next += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool WriteAll(int fd, std::span<const uint8_t> bytes)
{
    return WriteBytes(fd, bytes.data(), bytes.size());
}

bool WriteAll(int fd, std::string_view text)
{
    return WriteBytes(fd, text.data(), text.size());
}

sFileBytes ReadWholeFile(const std::string& path, size_t maxBytes)
{
    sFileBytes result;
    CDescriptor fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0) {
        result.status = errno == ENOENT ? eFileRead::Missing : errno == ELOOP ? eFileRead::Refused : eFileRead::Failed;
        return result;
    }
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0) {
        return result;
    }
    if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > maxBytes) {
        result.status = eFileRead::Refused;
        return result;
    }
    result.bytes.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < result.bytes.size()) {
        const ssize_t n = read(fd.Get(), result.bytes.data() + got, result.bytes.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            result.bytes.clear();
            return result;
        }
        if (n == 0) {
            break;  // shrank meanwhile: what was there is the file
        }
        got += static_cast<size_t>(n);
    }
    result.bytes.resize(got);
    result.status = eFileRead::Ok;
    return result;
}

bool ReplaceFile(const std::string& path, std::span<const uint8_t> bytes)
{
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    if (nameStart >= path.size()) {
        return false;  // no file name
    }
    std::string temp = path.substr(0, nameStart) + "." + path.substr(nameStart) + ".XXXXXX";
    CDescriptor fd(mkostemp(temp.data(), O_CLOEXEC));  // 0600
    if (fd.Get() < 0) {
        return false;
    }
    const bool written = WriteAll(fd.Get(), bytes) && fsync(fd.Get()) == 0;
    const bool closed = close(fd.Release()) == 0;
    if (!written || !closed || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

int OpenPrivateFile(const std::string& path)
{
    CDescriptor fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
    if (fd.Get() < 0) {
        return -1;
    }
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || fchmod(fd.Get(), 0600) != 0) {
        return -1;
    }
    return fd.Release();
}

bool CreateEmptyPrivateFile(const std::string& path)
{
    const int fd = OpenPrivateFile(path);
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
}

eNewFile CreateNewPrivateFile(const std::string& path, std::span<const uint8_t> bytes)
{
    // O_EXCL with O_CREAT refuses whatever is there, a symlink included.
    CDescriptor fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.Get() < 0) {
        return errno == EEXIST ? eNewFile::Exists : eNewFile::Failed;
    }
    const bool written = WriteAll(fd.Get(), bytes) && fsync(fd.Get()) == 0;
    if (!written || close(fd.Release()) != 0) {
        unlink(path.c_str());
        return eNewFile::Failed;
    }
    return eNewFile::Created;
}

eNewFile RenameToNewName(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return eNewFile::Created;
    }
    return errno == EEXIST ? eNewFile::Exists : eNewFile::Failed;
}

bool IsOwnSoleFile(const struct stat& st)
{
    return S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1;
}

int OpenOwnFileForAppend(const std::string& path, bool fresh)
{
    constexpr int kWrite = O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    // Each round takes the file there, or clears the name and makes a new
    // one; another process of the user's doing the same meanwhile costs a round.
    constexpr int kRounds = 4;
    for (int round = 0; round < kRounds; ++round) {
        struct stat there {};
        if (lstat(path.c_str(), &there) == 0) {
            if (S_ISDIR(there.st_mode)) {
                return -1;
            }
            if (!fresh && IsOwnSoleFile(there)) {
                CDescriptor fd(open(path.c_str(), kWrite));
                struct stat st {};
                if (fd.Get() >= 0 && fstat(fd.Get(), &st) == 0 && IsOwnSoleFile(st) && st.st_dev == there.st_dev &&
                    st.st_ino == there.st_ino) {
                    return fd.Release();
                }
                if (fd.Get() < 0 && errno != ENOENT) {
                    return -1;   // the user's own file, which cannot be opened (no descriptor left, its mode)
                }
                continue;   // changed since it was looked at: looked at again
            }
            // Not the user's own sole file (or, for a fresh one, any file):
            // set aside by its name, never opened.
            if (unlink(path.c_str()) != 0 && errno != ENOENT) {
                return -1;
            }
        } else if (errno != ENOENT) {
            return -1;
        }
        CDescriptor made(open(path.c_str(), kWrite | O_CREAT | O_EXCL, 0600));
        if (made.Get() >= 0) {
            struct stat st {};
            return fstat(made.Get(), &st) == 0 && IsOwnSoleFile(st) ? made.Release() : -1;
        }
        if (errno != EEXIST) {
            return -1;   // no descriptor left, a folder that cannot be written, ...
        }
    }
    return -1;
}
