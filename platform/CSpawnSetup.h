#pragma once
// posix_spawn's file actions and attributes for a helper program, freed
// when they go: the child starts with an empty signal mask and default
// handlers (never a blocked or ignored signal of ours), apart from us or in
// our own process group.

#include <string>

#include <spawn.h>

class CSpawnSetup
{
public:
    enum class eApart
    {
        Session,  // its own session: it outlives us as a server would
        Group,    // its own process group: one kill reaches what it starts
        None,     // our session and process group: a terminal's Ctrl+C reaches it with us
    };

    explicit CSpawnSetup(eApart apart);
    ~CSpawnSetup();
    CSpawnSetup(const CSpawnSetup&) = delete;
    CSpawnSetup& operator=(const CSpawnSetup&) = delete;

    // Where the caller adds its descriptor actions.
    [[nodiscard]] posix_spawn_file_actions_t* Actions() { return m_ok ? &m_actions : nullptr; }
    // posix_spawn's result (0 when started); ENOMEM when the set-up failed.
    [[nodiscard]] int Spawn(pid_t& pid, const std::string& path, char* const argv[], char* const envp[]);

private:
    posix_spawn_file_actions_t m_actions;
    posix_spawnattr_t m_attr;
    bool m_ok = false;
};
