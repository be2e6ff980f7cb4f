#include "platform/langid.h"
namespace platform {
std::uint16_t windowsLangIdFromLocale(std::string_view) { return 1033; }
std::uint16_t windowsLangIdFromEnvironment(const std::function<const char *(const char *)> &) { return 1033; }
} // namespace platform
