// Windows: a program with windows is asked to end by a close message to its window, which the
// toolkit turns into a close event; there is nothing to watch here.
#include "platform/platform.h"

namespace platform {

int watchTerminationRequests()
{
    return -1;
}

void acknowledgeTerminationRequests() {}

bool terminationRequested()
{
    return false;
}

} // namespace platform
