#pragma once
// One file descriptor with one owner: closed when it goes, so no path of
// its owner leaks it.

class CDescriptor
{
public:
    explicit CDescriptor(int fd = -1) : m_fd(fd) {}
    ~CDescriptor() { Close(); }
    CDescriptor(const CDescriptor&) = delete;
    CDescriptor& operator=(const CDescriptor&) = delete;
    CDescriptor(CDescriptor&& other) noexcept;
    CDescriptor& operator=(CDescriptor&& other) noexcept;

    [[nodiscard]] int Get() const { return m_fd; }
    // Closed now; a second call does nothing.
    void Close();
    // Handed to the caller, who closes it from now on.
    [[nodiscard]] int Release();

private:
    int m_fd;
};
