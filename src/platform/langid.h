#pragma once
#include <cstdint>
#include <functional>
#include <string_view>
namespace platform {
std::uint16_t windowsLangIdFromLocale(std::string_view posixLocale);
std::uint16_t windowsLangIdFromEnvironment(const std::function<const char *(const char *)> &getenv);
} // namespace platform
