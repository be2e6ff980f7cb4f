// Linux side of the version-information functions: the block lives in an ELF section of the file.
//
// libelf finds the section: it reads the headers and the section table with pread and checks them
// against the file's size, in either byte order and word size. The section's own place is checked
// here before its bytes are read, so a text file, a cut-off ELF file or one whose headers point
// elsewhere gives an error code, never a read outside the file.
#include "platform/fileversion.h"
#include "platform/versionblock.h"

#include <gelf.h>
#include <libelf.h>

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

class ElfHandle
{
public:
    explicit ElfHandle(Elf *elf) : m_elf(elf) {}
    ~ElfHandle() { elf_end(m_elf); }
    ElfHandle(const ElfHandle &) = delete;
    ElfHandle &operator=(const ElfHandle &) = delete;
    Elf *get() const { return m_elf; }

private:
    Elf *m_elf;
};

struct SectionPlace
{
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// Finds the section named `wanted` in the ELF file open as `fd`; 0 with its place in the file, or an
// error code. Whatever libelf refuses to read is a broken file (ENOEXEC).
int findSection(int fd, std::uint64_t fileSize, const char *wanted, SectionPlace &found)
{
    static const bool libelfReady = elf_version(EV_CURRENT) != EV_NONE;
    if (!libelfReady)
        return ENOEXEC;
    // ELF_C_READ reads with pread rather than mapping the file, which a file cut short while it is
    // read would answer with SIGBUS.
    const ElfHandle elf(elf_begin(fd, ELF_C_READ, nullptr));
    if (!elf.get() || elf_kind(elf.get()) != ELF_K_ELF)
        return ENOEXEC; // the magic, but no class, byte order or header libelf knows
    GElf_Ehdr header;
    if (!gelf_getehdr(elf.get(), &header))
        return ENOEXEC;
    if (header.e_shoff == 0)
        return ENODATA; // no section table, so no section of ours either
    // libelf takes every entry to be as large as its own section header.
    if (header.e_shentsize != gelf_fsize(elf.get(), ELF_T_SHDR, 1, EV_CURRENT))
        return ENOEXEC;
    std::size_t count = 0;
    std::size_t namesIndex = 0;
    if (elf_getshdrnum(elf.get(), &count) != 0 || elf_getshdrstrndx(elf.get(), &namesIndex) != 0)
        return ENOEXEC;
    // libelf counts no sections when the table does not fit the file: that is a broken file, not one
    // without sections.
    if (count == 0 && (header.e_shnum != 0 || !inFile(header.e_shoff, header.e_shentsize, fileSize)))
        return ENOEXEC;
    if (count == 0 || namesIndex == SHN_UNDEF)
        return ENODATA; // no sections, or no names to find ours by

    for (Elf_Scn *scn = elf_nextscn(elf.get(), nullptr); scn; scn = elf_nextscn(elf.get(), scn)) {
        GElf_Shdr section;
        if (!gelf_getshdr(scn, &section))
            return ENOEXEC;
        const char *name = elf_strptr(elf.get(), namesIndex, section.sh_name);
        if (!name)
            return ENOEXEC;
        if (std::strcmp(name, wanted) != 0)
            continue;
        if (section.sh_type == SHT_NOBITS)
            return ENODATA;
        if (!inFile(section.sh_offset, section.sh_size, fileSize))
            return ENOEXEC;
        found = {section.sh_offset, section.sh_size};
        return 0;
    }
    return ENODATA;
}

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
    static constexpr std::uint8_t magic[SELFMAG] = {ELFMAG0, ELFMAG1, ELFMAG2, ELFMAG3};
    std::uint8_t start[SELFMAG];
    if (fileSize < sizeof start)
        return ENODATA;
    if (const int error = readAt(file.fd(), 0, start, sizeof start))
        return error;
    if (std::memcmp(start, magic, sizeof magic) != 0)
        return ENODATA;

    SectionPlace section;
    if (const int error = findSection(file.fd(), fileSize, kVersionSectionName, section))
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
