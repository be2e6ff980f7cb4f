// The Windows version-information block (VS_VERSIONINFO): building one and finding values in one.
//
// The block is a tree of nodes. Each node starts with three little-endian 16-bit words (wLength: the
// node's size in bytes with its children, wValueLength, wType: 1 for text, 0 for binary), then its
// zero-terminated UTF-16LE key, padding to a 32-bit boundary, its value, and its children, each
// starting on a 32-bit boundary. The root "VS_VERSION_INFO" holds a VS_FIXEDFILEINFO; its children
// are "StringFileInfo" (string tables keyed "040904E4", holding the text values) and "VarFileInfo"
// (the "Translation" array of language and code-page pairs).
//
// The same code writes the program's own block at build time (tools/mkversion) and reads it at run
// time, and the tests use it to make fixture blocks. Plain C++ that calls no OS function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
constexpr std::size_t kFixedFileInfoSize = 52; // thirteen 32-bit words
// A node's header: wLength, wValueLength, wType.
constexpr std::size_t kVersionNodeHeaderSize = 6;
constexpr std::u16string_view kVersionRootKey = u"VS_VERSION_INFO";

// VS_FIXEDFILEINFO, with the values a Windows resource compiler writes for an application.
struct FixedFileInfo
{
    std::uint32_t signature = kFixedFileInfoSignature;
    std::uint32_t strucVersion = 0x00010000;
    std::uint32_t fileVersionMS = 0; // major << 16 | minor
    std::uint32_t fileVersionLS = 0; // patch << 16 | build
    std::uint32_t productVersionMS = 0;
    std::uint32_t productVersionLS = 0;
    std::uint32_t fileFlagsMask = 0x3F; // VS_FFI_FILEFLAGSMASK
    std::uint32_t fileFlags = 0;
    std::uint32_t fileOS = 0x00040004; // VOS_NT_WINDOWS32
    std::uint32_t fileType = 1;        // VFT_APP
    std::uint32_t fileSubtype = 0;
    std::uint32_t fileDateMS = 0;
    std::uint32_t fileDateLS = 0;
};

// Decodes the 52 bytes at `data` (any alignment).
FixedFileInfo decodeFixedFileInfo(const void *data);

struct VersionTranslation
{
    std::uint16_t language = 0;
    std::uint16_t codePage = 0;
};

struct VersionString
{
    std::u16string name;
    std::u16string text;
};

struct VersionStringTable
{
    std::u16string key; // "040904E4": language and code page in hexadecimal
    std::vector<VersionString> values;
};

// What a block holds. Parts left empty are left out of the block: no fixed info gives a root without
// a value, no string tables no "StringFileInfo", and no translations (nullopt) no "VarFileInfo".
struct VersionRecord
{
    std::optional<FixedFileInfo> fixed = FixedFileInfo{};
    std::vector<VersionStringTable> stringTables;
    std::optional<std::vector<VersionTranslation>> translations;
};

// The string-table key of a translation: eight upper-case hexadecimal digits ("040904E4").
std::u16string stringTableKey(VersionTranslation translation);

// The block for `record`, in the Windows layout. Throws std::length_error when the block would not
// fit the 16-bit length fields.
std::vector<std::uint8_t> buildVersionBlock(const VersionRecord &record);

// A value found in a block. For a text node `length` counts UTF-16 characters as stored (at most
// those inside the node) and the text is zero-terminated inside the block; for a binary node it
// counts bytes. A node without a value gives length 0 and points at an empty, zero-terminated text.
struct VersionValue
{
    const void *data = nullptr;
    std::uint32_t length = 0;
    bool text = false;
};

enum class VersionQuery { Found, NotFound, Malformed };

// Checks the root node of the `size` bytes at `block`: a node that fits, keyed "VS_VERSION_INFO".
// Gives its wLength, the size of the block proper, through `blockLength`.
bool checkVersionBlockRoot(const void *block, std::size_t size, std::uint16_t &blockLength);

// Finds `subBlock` in the block the way VerQueryValueW does: the path's parts are separated by
// backslashes (empty parts, such as a trailing backslash, are skipped, so "\" and "" name the root),
// and keys are compared without regard to ASCII letter case. Reads only inside the `size` bytes,
// whatever they hold; the nodes along the path are checked, the rest of the block is not looked at.
VersionQuery queryVersionBlock(const void *block, std::size_t size, std::u16string_view subBlock,
                               VersionValue &value);

// The text of a string value that verQueryValue (or queryVersionBlock) found in the `blockSize` bytes
// at `block`: up to its zero, at most `length` characters, and never past the end of the block. A
// string value stored as a binary node has its length counted in bytes, so the length alone does
// not bound it. Empty when `value` does not point into the block.
std::u16string versionText(const void *block, std::size_t blockSize, const void *value, std::uint32_t length);

} // namespace platform
