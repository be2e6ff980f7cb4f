// The version information of a program file, with the calling conventions of the Windows
// version-information functions (GetFileVersionInfoSizeW, GetFileVersionInfoW, VerQueryValueW).
//
// On Windows these are the system's own functions on the file's version resource. On Linux the
// build puts the same block (see versionblock.h) into the program's file as the ELF section
// ".qvversion", and these functions find it there.
//
// Failures leave a code for lastErrorCode(), as the Windows functions do for GetLastError(). On Linux
// the codes are errno values:
//   - from opening or reading the file, as the system gives them (ENOENT, EACCES, EISDIR, EIO, ...);
//   - ENODATA: the file holds no version information (not an ELF file, no ".qvversion" section, or
//     one without contents), or the block holds no value under the path asked for;
//   - ENOEXEC: the file claims to be an ELF file but its headers are cut short or point outside it;
//   - EINVAL: the version block is malformed, or an argument is missing;
//   - ENOBUFS: the caller's buffer is smaller than the block.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The name of the ELF section that carries the version block.
inline constexpr const char *kVersionSectionName = ".qvversion";

// The size in bytes of the version block of the file at `path` (UTF-8); 0 on failure.
std::uint32_t getFileVersionInfoSize(const std::string &path);

// Reads the version block of the file at `path` into the `size` bytes at `buffer`. Unlike Windows,
// a buffer too small for the block is a failure (ENOBUFS), never a truncated block; bytes of the
// buffer past the block are set to zero.
bool getFileVersionInfo(const std::string &path, std::uint32_t size, void *buffer);

// Finds `subBlock` in a block read by getFileVersionInfo: "\" gives the VS_FIXEDFILEINFO (length in
// bytes), "\VarFileInfo\Translation" the array of (language, code page) pairs (length in bytes),
// "\StringFileInfo\040904E4\CompanyName" the zero-terminated UTF-16 text (length in characters).
// Keys are compared without regard to letter case; a trailing backslash is accepted. `value` points
// into `block`, or at an empty text when the value is empty. False when there is no such value.
bool verQueryValue(const void *block, const std::u16string &subBlock, const void **value,
                   std::uint32_t *length);

// The code the functions above leave for a value the version information does not hold (ENODATA on
// Linux), for callers that find a value unusable themselves.
std::uint32_t noVersionValueCode();

// The code of the last failure of the functions above on this thread.
std::uint32_t lastErrorCode();

// The system's text for an error code.
std::string systemErrorMessage(std::uint32_t code);

} // namespace platform
