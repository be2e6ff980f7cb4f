// The user's display language as a Windows language identifier (LANGID).
//
// The language mapping file beside the program is keyed by Windows language identifiers, so on systems
// without GetUserDefaultUILanguage the POSIX locale settings are translated into that numbering.
// Plain C++ without Qt: the Windows build compiles it too (its tests run there as well).

#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// The LANGID reported for an English (United States) system. Used for "C", "POSIX", empty and unknown
// locales, because that is what Windows answers on a system without another display language.
inline constexpr std::uint16_t EnglishUnitedStatesLangId = 1033;

// Maps one POSIX locale value, language[_territory][.codeset][@modifier] such as "de_AT.UTF-8" or
// "sr_RS@latin", to its Windows language identifier. The codeset is ignored; the modifier matters
// only where it selects a script or variant ("@latin", "@cyrillic", "@valencia"). A known language
// with a territory Windows has no identifier for gets the language's default identifier.
std::uint16_t windowsLangIdFromLocale(std::string_view posixLocale);

// Finds the locale that decides the language of messages, the first non-empty of LANGUAGE (its first
// entry of the colon-separated list), LC_ALL, LC_MESSAGES and LANG, and maps it as above.
// getenv returns the value of a variable, or nullptr when it is not set.
std::uint16_t windowsLangIdFromEnvironment(const std::function<const char *(const char *)> &getenv);

// The user's formats locale as "ll-CC" ("de-DE"), from the first non-empty of LC_ALL, LC_TIME and
// LANG: its language (two or three letters, in lower case) and territory (two letters, in upper
// case), codeset and modifier left out. "en-US" when none is set or it is "C" or "POSIX" (no
// user's choice: Windows answers English (United States) without one); "xx" for any other form.
std::string userLocaleNameFromEnvironment(const std::function<const char *(const char *)> &getenv);

} // namespace platform
