// Windows side of the version-information functions: the system's own, on the file's version
// resource. The error code of a failure is kept per thread at once, so that no later call can
// overwrite it before the caller asks.
#include "platform/fileversion.h"
#include "platform/winstrings.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace platform {

namespace {

thread_local std::uint32_t t_lastError = 0;

bool fail(DWORD code)
{
    t_lastError = code;
    return false;
}

// GetLastError after a failed call, or `fallback` when the call left no code.
DWORD lastErrorOr(DWORD fallback)
{
    const DWORD code = ::GetLastError();
    return code ? code : fallback;
}

} // namespace

std::uint32_t getFileVersionInfoSize(const std::string &path)
{
    DWORD ignored = 0;
    ::SetLastError(0);
    const DWORD size = ::GetFileVersionInfoSizeW(toWide(path).c_str(), &ignored);
    if (size == 0)
        fail(lastErrorOr(ERROR_RESOURCE_TYPE_NOT_FOUND));
    return size;
}

bool getFileVersionInfo(const std::string &path, std::uint32_t size, void *buffer)
{
    if (!buffer)
        return fail(ERROR_INVALID_PARAMETER);
    // GetFileVersionInfoW cuts the block to a small buffer; here a small buffer is an error, as on
    // every other system, and the caller's buffer is left as it was.
    const std::wstring widePath = toWide(path);
    DWORD ignored = 0;
    ::SetLastError(0);
    const DWORD needed = ::GetFileVersionInfoSizeW(widePath.c_str(), &ignored);
    if (needed == 0)
        return fail(lastErrorOr(ERROR_RESOURCE_TYPE_NOT_FOUND));
    std::vector<unsigned char> block(needed, 0);
    ::SetLastError(0);
    if (!::GetFileVersionInfoW(widePath.c_str(), 0, needed, block.data()))
        return fail(lastErrorOr(ERROR_RESOURCE_TYPE_NOT_FOUND));
    const std::size_t length = block.size() >= 2 ? std::size_t(block[0] | block[1] << 8) : 0;
    if (length > size)
        return fail(ERROR_INSUFFICIENT_BUFFER);
    std::memset(buffer, 0, size);
    std::memcpy(buffer, block.data(), length);
    return true;
}

bool verQueryValue(const void *block, const std::u16string &subBlock, const void **value,
                   std::uint32_t *length)
{
    if (!block || !value || !length)
        return fail(ERROR_INVALID_PARAMETER);
    const std::wstring path(subBlock.begin(), subBlock.end());
    void *found = nullptr;
    UINT size = 0;
    ::SetLastError(0);
    if (!::VerQueryValueW(block, path.c_str(), &found, &size))
        return fail(lastErrorOr(ERROR_RESOURCE_TYPE_NOT_FOUND));
    *value = found;
    *length = size;
    return true;
}

std::uint32_t noVersionValueCode()
{
    return ERROR_RESOURCE_TYPE_NOT_FOUND;
}

std::uint32_t lastErrorCode()
{
    return t_lastError;
}

std::string systemErrorMessage(std::uint32_t code)
{
    return windowsErrorMessage(code);
}

} // namespace platform
