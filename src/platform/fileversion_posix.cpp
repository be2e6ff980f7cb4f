// Linux side of the version-information functions: the block lives in an ELF section of the file.
//
// The file is read with pread at offsets taken from its own headers, so every offset and size is
// checked against the file's size before it is used: a text file, a cut-off ELF file or one whose
// headers point elsewhere gives an error code, never a read outside what was read from the file.
#include "platform/fileversion.h"
#include "platform/versionblock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

thread_local std::uint32_t t_lastError = 0;

// Anything bigger than the 16-bit wLength of the root cannot be part of the block.
constexpr std::uint64_t kMaxBlockSize = 0xFFFF;
constexpr std::uint32_t kSectionNoBits = 8;           // SHT_NOBITS: the section takes no room in the file
constexpr std::uint16_t kSectionIndexEscape = 0xFFFF; // SHN_XINDEX: the real index is in section 0

class FileHandle
{
public:
    explicit FileHandle(int fd) : m_fd(fd) {}
    ~FileHandle()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Reads exactly `size` bytes at `offset`; 0 or an error code. The caller has checked the range
// against the file's size, so running short means the file changed under us.
int readAt(int fd, std::uint64_t offset, void *buffer, std::size_t size)
{
    auto *out = static_cast<char *>(buffer);
    while (size > 0) {
        const ssize_t got = ::pread(fd, out, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return ENOEXEC;
        out += got;
        offset += static_cast<std::uint64_t>(got);
        size -= static_cast<std::size_t>(got);
    }
    return 0;
}

// Whether [offset, offset + size) lies inside a file of `fileSize` bytes, without overflow.
bool inFile(std::uint64_t offset, std::uint64_t size, std::uint64_t fileSize)
{
    return offset <= fileSize && size <= fileSize - offset;
}

// Integers of the ELF headers, in the file's own byte order.
class ElfReader
{
public:
    ElfReader(bool is64, bool bigEndian) : m_is64(is64), m_big(bigEndian) {}
    bool is64() const { return m_is64; }

    std::uint64_t get(const std::uint8_t *p, int bytes) const
    {
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= std::uint64_t(p[m_big ? bytes - 1 - i : i]) << (8 * i);
        return value;
    }
    // A field that is 32 bits wide in ELF32 files and 64 bits wide in ELF64 files.
    std::uint64_t word(const std::uint8_t *p) const { return get(p, m_is64 ? 8 : 4); }

private:
    bool m_is64;
    bool m_big;
};

struct SectionHeader
{
    std::uint32_t name = 0;
    std::uint32_t type = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint32_t link = 0;
};

class ElfFile
{
public:
    ElfFile(int fd, std::uint64_t fileSize, ElfReader reader) : m_fd(fd), m_fileSize(fileSize), m_elf(reader)
    {}

    std::uint64_t headerEntrySize() const { return m_elf.is64() ? 64 : 40; }

    // Reads the section header at `offset` (already checked to lie inside the file).
    int readSection(std::uint64_t offset, SectionHeader &section) const
    {
        std::uint8_t raw[64];
        if (const int error = readAt(m_fd, offset, raw, headerEntrySize()))
            return error;
        section.name = static_cast<std::uint32_t>(m_elf.get(raw, 4));
        section.type = static_cast<std::uint32_t>(m_elf.get(raw + 4, 4));
        if (m_elf.is64()) {
            section.offset = m_elf.get(raw + 24, 8);
            section.size = m_elf.get(raw + 32, 8);
            section.link = static_cast<std::uint32_t>(m_elf.get(raw + 40, 4));
        } else {
            section.offset = m_elf.get(raw + 16, 4);
            section.size = m_elf.get(raw + 20, 4);
            section.link = static_cast<std::uint32_t>(m_elf.get(raw + 24, 4));
        }
        return 0;
    }

    // Finds the section named `wanted`; 0 with its header, or an error code.
    int findSection(const char *wanted, SectionHeader &found) const
    {
        const std::size_t headerSize = m_elf.is64() ? 64 : 52;
        if (m_fileSize < headerSize)
            return ENOEXEC;
        std::uint8_t header[64];
        if (const int error = readAt(m_fd, 0, header, headerSize))
            return error;
        const std::uint64_t tableOffset = m_elf.word(header + (m_elf.is64() ? 0x28 : 0x20));
        const int fields = m_elf.is64() ? 0x3A : 0x2E;
        const std::uint64_t entrySize = m_elf.get(header + fields, 2);
        std::uint64_t count = m_elf.get(header + fields + 2, 2);
        std::uint64_t namesIndex = m_elf.get(header + fields + 4, 2);

        if (tableOffset == 0)
            return ENODATA; // no section table, so no section of ours either
        if (entrySize < headerEntrySize() || !inFile(tableOffset, headerEntrySize(), m_fileSize))
            return ENOEXEC;
        // With many sections the real count and the index of the names sit in section 0.
        if (count == 0 || namesIndex == kSectionIndexEscape) {
            SectionHeader first;
            if (const int error = readSection(tableOffset, first))
                return error;
            if (count == 0)
                count = first.size;
            if (namesIndex == kSectionIndexEscape)
                namesIndex = first.link;
        }
        if (count == 0 || namesIndex == 0)
            return ENODATA; // no sections, or no names to find ours by
        if (count > (m_fileSize - tableOffset) / entrySize || namesIndex >= count)
            return ENOEXEC;

        SectionHeader names;
        if (const int error = readSection(tableOffset + namesIndex * entrySize, names))
            return error;
        if (names.type == kSectionNoBits || !inFile(names.offset, names.size, m_fileSize))
            return ENOEXEC;

        const std::size_t wantedSize = std::strlen(wanted) + 1; // with its zero
        std::vector<char> name(wantedSize);
        for (std::uint64_t i = 0; i < count; ++i) {
            SectionHeader section;
            if (const int error = readSection(tableOffset + i * entrySize, section))
                return error;
            if (section.name >= names.size)
                return ENOEXEC;
            if (names.size - section.name < wantedSize)
                continue; // too little room left in the names for ours
            if (const int error = readAt(m_fd, names.offset + section.name, name.data(), wantedSize))
                return error;
            if (std::memcmp(name.data(), wanted, wantedSize) != 0)
                continue;
            if (section.type == kSectionNoBits)
                return ENODATA;
            if (!inFile(section.offset, section.size, m_fileSize))
                return ENOEXEC;
            found = section;
            return 0;
        }
        return ENODATA;
    }

private:
    int m_fd;
    std::uint64_t m_fileSize;
    ElfReader m_elf;
};

// Reads the version block of the file at `path` into `block`, cut to the root's wLength; 0 or an
// error code.
int loadBlock(const std::string &path, std::vector<std::uint8_t> &block)
{
    // Non-blocking, so that a named pipe given as the path cannot hang the caller.
    const FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.fd() < 0)
        return errno;
    struct stat info
    {
    };
    if (::fstat(file.fd(), &info) < 0)
        return errno;
    if (S_ISDIR(info.st_mode))
        return EISDIR;
    if (!S_ISREG(info.st_mode))
        return ENODATA;
    const auto fileSize = static_cast<std::uint64_t>(info.st_size);

    // Anything that does not start like an ELF file simply has no version information.
    static constexpr std::uint8_t magic[4] = {0x7F, 'E', 'L', 'F'};
    std::uint8_t ident[16];
    if (fileSize < sizeof magic)
        return ENODATA;
    if (const int error = readAt(file.fd(), 0, ident, sizeof magic))
        return error;
    if (std::memcmp(ident, magic, sizeof magic) != 0)
        return ENODATA;
    if (fileSize < sizeof ident)
        return ENOEXEC;
    if (const int error = readAt(file.fd(), 0, ident, sizeof ident))
        return error;
    const std::uint8_t elfClass = ident[4]; // 1: 32-bit, 2: 64-bit
    const std::uint8_t elfData = ident[5];  // 1: little-endian, 2: big-endian
    if ((elfClass != 1 && elfClass != 2) || (elfData != 1 && elfData != 2))
        return ENOEXEC;

    const ElfFile elf(file.fd(), fileSize, ElfReader(elfClass == 2, elfData == 2));
    SectionHeader section;
    if (const int error = elf.findSection(kVersionSectionName, section))
        return error;

    block.resize(static_cast<std::size_t>(section.size < kMaxBlockSize ? section.size : kMaxBlockSize));
    if (const int error = readAt(file.fd(), section.offset, block.data(), block.size()))
        return error;
    std::uint16_t length = 0;
    if (!checkVersionBlockRoot(block.data(), block.size(), length))
        return EINVAL;
    block.resize(length);
    return 0;
}

bool fail(int code)
{
    t_lastError = static_cast<std::uint32_t>(code);
    return false;
}

} // namespace

std::uint32_t getFileVersionInfoSize(const std::string &path)
{
    std::vector<std::uint8_t> block;
    if (const int error = loadBlock(path, block)) {
        fail(error);
        return 0;
    }
    return static_cast<std::uint32_t>(block.size());
}

bool getFileVersionInfo(const std::string &path, std::uint32_t size, void *buffer)
{
    if (!buffer)
        return fail(EINVAL);
    std::vector<std::uint8_t> block;
    if (const int error = loadBlock(path, block))
        return fail(error);
    if (block.size() > size)
        return fail(ENOBUFS);
    std::memcpy(buffer, block.data(), block.size());
    std::memset(static_cast<char *>(buffer) + block.size(), 0, size - block.size());
    return true;
}

bool verQueryValue(const void *block, const std::u16string &subBlock, const void **value,
                   std::uint32_t *length)
{
    if (!block || !value || !length)
        return fail(EINVAL);
    // Like VerQueryValueW, the block's size is what its root says.
    const auto *bytes = static_cast<const std::uint8_t *>(block);
    const std::size_t size = static_cast<std::size_t>(bytes[0] | bytes[1] << 8);
    VersionValue found;
    switch (queryVersionBlock(block, size, subBlock, found)) {
    case VersionQuery::Found:
        *value = found.data;
        *length = found.length;
        return true;
    case VersionQuery::NotFound:
        return fail(ENODATA);
    case VersionQuery::Malformed:
        break;
    }
    return fail(EINVAL);
}

std::uint32_t noVersionValueCode()
{
    return ENODATA;
}

std::uint32_t lastErrorCode()
{
    return t_lastError;
}

std::string systemErrorMessage(std::uint32_t code)
{
    return std::generic_category().message(static_cast<int>(code));
}

} // namespace platform
