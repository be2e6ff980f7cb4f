#include "platform/platform.h"

namespace platform {

namespace {

Platform *g_replacement = nullptr;

Platform &native()
{
    // Created on first use and kept for the life of the process: the named mutex it holds must
    // stay held until the end.
    static const std::unique_ptr<Platform> instance = createNative();
    return *instance;
}

} // namespace

Platform &current()
{
    return g_replacement ? *g_replacement : native();
}

void setCurrent(Platform *replacement)
{
    g_replacement = replacement;
}

} // namespace platform
