#include "CDescriptor.h"

#include <utility>

#include <unistd.h>

CDescriptor::CDescriptor(CDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

CDescriptor& CDescriptor::operator=(CDescriptor&& other) noexcept
{
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

void CDescriptor::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

int CDescriptor::Release()
{
    return std::exchange(m_fd, -1);
}
