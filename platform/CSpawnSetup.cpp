#include "CSpawnSetup.h"

#include <cerrno>
#include <csignal>

CSpawnSetup::CSpawnSetup(eApart apart)
{
    if (posix_spawn_file_actions_init(&m_actions) != 0) {
        return;
    }
    if (posix_spawnattr_init(&m_attr) != 0) {
        posix_spawn_file_actions_destroy(&m_actions);
        return;
    }
    m_ok = true;
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&m_attr, &none);
    posix_spawnattr_setsigdefault(&m_attr, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (apart == eApart::Session) {
        flags |= POSIX_SPAWN_SETSID;
    } else if (apart == eApart::Group) {
        posix_spawnattr_setpgroup(&m_attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&m_attr, flags);
}

CSpawnSetup::~CSpawnSetup()
{
    if (m_ok) {
        posix_spawn_file_actions_destroy(&m_actions);
        posix_spawnattr_destroy(&m_attr);
    }
}

int CSpawnSetup::Spawn(pid_t& pid, const std::string& path, char* const argv[], char* const envp[])
{
    if (!m_ok) {
        return ENOMEM;
    }
    return posix_spawn(&pid, path.c_str(), &m_actions, &m_attr, argv, envp);
}
