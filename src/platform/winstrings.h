// Text conversions and error texts of the Windows side of the operating-system layer (Windows only).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// UTF-8 to UTF-16 and back; invalid sequences become U+FFFD.
std::wstring toWide(const std::string &utf8);
std::string toUtf8(const std::wstring &wide);
// UTF-16 to the system's ANSI code page, for files the command interpreter reads.
std::string toAnsi(const std::wstring &wide);
// The system's text for an error code, without the trailing line break.
std::string windowsErrorMessage(std::uint32_t code);

} // namespace platform
