/*
 * Converts strings between UTF-16 and byte encodings and fetches system error texts through the
 * Windows API. Conversions call the API twice, first for the size and then for the data; error
 * texts arrive as UTF-16 and leave through toUtf8().
 */
#include "platform/winstrings.h"

#include <windows.h>

namespace platform {

namespace {

std::string fromWide(UINT codePage, const std::wstring &wide)
{
    if (wide.empty())
        return {};
    // The source length is passed explicitly, so the size returned includes no terminating zero.
    const int size = ::WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                           0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        ::WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                              nullptr, nullptr);
    return text;
}

} // namespace

std::wstring toWide(const std::string &utf8)
{
    if (utf8.empty())
        return {};
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    // A failed size query returns 0, and the result is then an empty string.
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

std::string toUtf8(const std::wstring &wide)
{
    return fromWide(CP_UTF8, wide);
}

std::string toAnsi(const std::wstring &wide)
{
    return fromWide(CP_ACP, wide);
}

std::string windowsErrorMessage(std::uint32_t code)
{
    wchar_t *text = nullptr;
    // The system allocates the buffer and stores its address in `text`. Inserts such as %1 stay as
    // they are, since no arguments are given.
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                              FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::wstring message = length && text ? std::wstring(text, length) : std::wstring();
    // Freed only after the text has been copied into `message`.
    if (text)
        ::LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    if (message.empty())
        return "Error " + std::to_string(code);
    return toUtf8(message);
}

} // namespace platform
