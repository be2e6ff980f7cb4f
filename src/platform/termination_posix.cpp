// Linux: termination signals reach the event loop through a pipe.
#include "platform/platform.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

int g_pipe[2] = {-1, -1};
// Set by the handler and never cleared: the program is ending. Lock-free, so that the handler may
// set it and any thread may read it.
std::atomic<bool> g_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Only async-signal-safe calls here: the flag, and one byte into the pipe. A full pipe already
// says that a request is pending, so a failed write loses nothing.
extern "C" void onTerminationSignal(int)
{
    const int savedErrno = errno;
    g_requested.store(true, std::memory_order_relaxed);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

int watchTerminationRequests()
{
    if (g_pipe[0] >= 0)
        return g_pipe[0];
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return -1;
    g_pipe[0] = ends[0];
    g_pipe[1] = ends[1];

    struct sigaction action
    {
    };
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    return g_pipe[0];
}

void acknowledgeTerminationRequests()
{
    if (g_pipe[0] < 0)
        return;
    char buffer[64];
    while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
    }
}

bool terminationRequested()
{
    return g_requested.load(std::memory_order_relaxed);
}

} // namespace platform
