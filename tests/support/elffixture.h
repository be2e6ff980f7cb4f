// Small ELF files for the version-information tests: a header, the sections' contents, the section
// names and the section table, in either class (32/64-bit) and either byte order. The positions of
// the header fields and section headers are known, so a test can break exactly one of them.
//
// Header-only and Qt-free, so that the GoogleTest platform tests can use it as well.
#pragma once

#include "platform/versionblock.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kSectionProgBits = 1;
constexpr std::uint32_t kSectionStrTab = 3;
constexpr std::uint32_t kSectionNoBits = 8;

struct ElfSection
{
    std::string name;
    Bytes data;
    std::uint32_t type = kSectionProgBits;
};

class ElfImage
{
public:
    bool is64 = true;
    bool bigEndian = false;
    // The file gets a null section first and ".shstrtab" last; these sit between them.
    std::vector<ElfSection> sections;

    // The file's bytes. Also records where things went (the accessors below).
    Bytes build()
    {
        Bytes out(headerSize(), 0);
        static const std::uint8_t magic[] = {0x7F, 'E', 'L', 'F'};
        for (int i = 0; i < 4; ++i)
            out[i] = magic[i];
        out[4] = is64 ? 2 : 1;
        out[5] = bigEndian ? 2 : 1;
        out[6] = 1;          // EV_CURRENT
        put(out, 16, 2, 2);  // ET_EXEC
        put(out, 18, 62, 2); // x86-64: only for looks
        put(out, 20, 1, 4);

        std::vector<std::uint64_t> offsets{0};
        std::vector<std::uint64_t> sizes{0};
        std::vector<std::uint32_t> types{0};
        for (const ElfSection &section : sections) {
            align(out, 8);
            offsets.push_back(out.size());
            sizes.push_back(section.data.size());
            types.push_back(section.type);
            if (section.type != kSectionNoBits)
                out.insert(out.end(), section.data.begin(), section.data.end());
        }
        // The names: a zero for the null section, then each name with its zero.
        std::string names(1, '\0');
        std::vector<std::uint32_t> nameOffsets{0};
        for (const ElfSection &section : sections) {
            nameOffsets.push_back(static_cast<std::uint32_t>(names.size()));
            names += section.name;
            names += '\0';
        }
        nameOffsets.push_back(static_cast<std::uint32_t>(names.size()));
        names += ".shstrtab";
        names += '\0';
        offsets.push_back(out.size());
        sizes.push_back(names.size());
        types.push_back(kSectionStrTab);
        out.insert(out.end(), names.begin(), names.end());

        align(out, 8);
        m_tableOffset = out.size();
        m_count = offsets.size();
        out.resize(out.size() + m_count * entrySize(), 0);
        for (std::size_t i = 0; i < m_count; ++i) {
            put(out, sectionField(i, Name), nameOffsets[i], 4);
            put(out, sectionField(i, Type), types[i], 4);
            put(out, sectionField(i, Offset), offsets[i], wordSize());
            put(out, sectionField(i, Size), sizes[i], wordSize());
        }
        put(out, headerField(SectionTable), m_tableOffset, wordSize());
        put(out, headerField(HeaderSize), headerSize(), 2);
        put(out, headerField(EntrySize), entrySize(), 2);
        put(out, headerField(Count), m_count, 2);
        put(out, headerField(NamesIndex), m_count - 1, 2);
        return out;
    }

    enum HeaderField { SectionTable, HeaderSize, EntrySize, Count, NamesIndex };
    enum SectionField { Name, Type, Offset, Size, Link };

    std::size_t headerSize() const { return is64 ? 64 : 52; }
    std::size_t entrySize() const { return is64 ? 64 : 40; }
    int wordSize() const { return is64 ? 8 : 4; }
    std::size_t tableOffset() const { return m_tableOffset; }
    std::size_t sectionCount() const { return m_count; }
    // Index in the section table of `sections[i]` (the null section comes first).
    static std::size_t indexOf(std::size_t i) { return i + 1; }
    std::size_t namesIndex() const { return m_count - 1; }

    std::size_t headerField(HeaderField field) const
    {
        switch (field) {
        case SectionTable:
            return is64 ? 0x28 : 0x20;
        case HeaderSize:
            return is64 ? 0x34 : 0x28;
        case EntrySize:
            return is64 ? 0x3A : 0x2E;
        case Count:
            return is64 ? 0x3C : 0x30;
        case NamesIndex:
            return is64 ? 0x3E : 0x32;
        }
        return 0;
    }
    int headerFieldWidth(HeaderField field) const { return field == SectionTable ? wordSize() : 2; }

    std::size_t sectionField(std::size_t index, SectionField field) const
    {
        static const std::size_t at64[] = {0, 4, 24, 32, 40};
        static const std::size_t at32[] = {0, 4, 16, 20, 24};
        return m_tableOffset + index * entrySize() + (is64 ? at64 : at32)[field];
    }
    int sectionFieldWidth(SectionField field) const
    {
        return field == Offset || field == Size ? wordSize() : 4;
    }

    // Writes `value` into `width` bytes at `offset`, in the image's byte order.
    void put(Bytes &bytes, std::size_t offset, std::uint64_t value, int width) const
    {
        for (int i = 0; i < width; ++i)
            bytes[offset + (bigEndian ? width - 1 - i : i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    void setHeader(Bytes &bytes, HeaderField field, std::uint64_t value) const
    {
        put(bytes, headerField(field), value, headerFieldWidth(field));
    }
    void setSection(Bytes &bytes, std::size_t index, SectionField field, std::uint64_t value) const
    {
        put(bytes, sectionField(index, field), value, sectionFieldWidth(field));
    }

private:
    static void align(Bytes &bytes, std::size_t to) { bytes.resize((bytes.size() + to - 1) / to * to, 0); }

    std::size_t m_tableOffset = 0;
    std::size_t m_count = 0;
};

// An ELF file whose ".qvversion" section holds `block`, between two unrelated sections.
inline ElfImage versionElfImage(const Bytes &block, bool is64 = true, bool bigEndian = false)
{
    ElfImage image;
    image.is64 = is64;
    image.bigEndian = bigEndian;
    image.sections = {{".text", Bytes(24, 0x90)}, {".qvversion", block}, {".comment", Bytes{'c', 0}}};
    return image;
}

// A version block with the translation 040904E4 whose very last node is its CompanyName stored as a
// binary node holding the bytes `value` (an even count): its length is then counted in bytes, and
// the block ends with the value.
inline Bytes blockEndingInBinaryCompanyName(const std::string &value)
{
    const auto put16 = [](Bytes &bytes, std::size_t at, std::size_t word) {
        bytes[at] = static_cast<std::uint8_t>(word);
        bytes[at + 1] = static_cast<std::uint8_t>(word >> 8);
    };
    platform::VersionRecord head; // fixed info and the translation table
    head.translations = std::vector<platform::VersionTranslation>{{0x0409, 0x04E4}};
    Bytes block = platform::buildVersionBlock(head);

    // A string table on its own, its one text as long as the value, to be turned into binary.
    platform::VersionRecord tail;
    tail.fixed.reset();
    tail.stringTables = {{u"040904E4", {{u"CompanyName", std::u16string(value.size() / 2 - 1, u'x')}}}};
    const Bytes tables = platform::buildVersionBlock(tail);
    const std::size_t sectionAt = (6 + 2 * (platform::kVersionRootKey.size() + 1) + 3) / 4 * 4;
    block.resize((block.size() + 3) / 4 * 4, 0);
    block.insert(block.end(), tables.begin() + static_cast<std::ptrdiff_t>(sectionAt), tables.end());
    put16(block, 0, block.size());

    const std::size_t valueAt = block.size() - value.size();
    const std::size_t nodeAt = valueAt - (6 + 2 * sizeof("CompanyName") + 3) / 4 * 4;
    put16(block, nodeAt + 2, value.size()); // wValueLength in bytes
    put16(block, nodeAt + 4, 0);            // wType: binary
    std::copy(value.begin(), value.end(), block.begin() + static_cast<std::ptrdiff_t>(valueAt));
    return block;
}

inline bool writeBytes(const std::string &path, const Bytes &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace testsupport
