// File access as an unprivileged user, even when the tests run as the superuser.
#pragma once

#include <sys/fsuid.h>
#include <unistd.h>

// While the object lives, file access of the calling thread is checked as the user "nobody" when
// the tests run as the superuser, whose override rights would write read-only files and folders
// all the same. Other threads keep their rights.
class UnprivilegedFileAccess
{
public:
    UnprivilegedFileAccess() : m_saved(setfsuid(geteuid() == 0 ? NobodyId : static_cast<uid_t>(-1))) {}
    ~UnprivilegedFileAccess() { setfsuid(m_saved); }
    UnprivilegedFileAccess(const UnprivilegedFileAccess &) = delete;
    UnprivilegedFileAccess &operator=(const UnprivilegedFileAccess &) = delete;

private:
    static constexpr uid_t NobodyId = 65534;
    int m_saved;
};
