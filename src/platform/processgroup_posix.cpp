// Linux: the child's own process group, ended with one signal.
#include "platform/processgroup.h"

#include <csignal>
#include <unistd.h>

namespace platform {

void leadOwnProcessGroup()
{
    ::setpgid(0, 0);
}

void endProcessGroup(std::int64_t leader)
{
    // A group of one's own only: 0 or 1 would name the caller's group or every process.
    if (leader > 1)
        ::kill(-static_cast<pid_t>(leader), SIGKILL);
}

} // namespace platform
