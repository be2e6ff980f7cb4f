// A child program and whatever it starts in turn, ended together: a tool run through a wrapper (a
// shell script, a launcher) leaves no process behind when its run is cancelled or over.
#pragma once

#include <cstdint>

namespace platform {

// Called in a new child process before it runs its program (between fork and exec on Linux): the
// child leads a process group of its own, which its own children join. Only async-signal-safe
// calls. Nothing on Windows.
void leadOwnProcessGroup();

// Ends at once every process of the group that the child `leader` leads (see leadOwnProcessGroup),
// the leader among them if it still runs. Nothing happens when no such group is left. On Windows,
// where processes form no such groups, nothing is done: the caller ends the child itself.
void endProcessGroup(std::int64_t leader);

} // namespace platform
