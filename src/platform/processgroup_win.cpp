// Windows: processes form no groups that end together; the caller ends its child itself.
#include "platform/processgroup.h"

namespace platform {

void leadOwnProcessGroup() {}

void endProcessGroup(std::int64_t) {}

} // namespace platform
