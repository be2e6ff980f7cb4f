// The version-information functions: finding values in a block, and finding the block in an ELF
// file, with every kind of broken input ending in a clean failure and its error code.
#include "../support/elffixture.h"
#include "platform/fileversion.h"
#include "platform/versionblock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

using testsupport::Bytes;
using testsupport::ElfImage;

namespace {

// Two string tables, the second translation's table stored first, and values that share prefixes.
platform::VersionRecord sampleRecord()
{
    // A new record already holds fixed file information, as the next line writes through it
    // without creating it. Tests that want a root without a value have to reset it.
    platform::VersionRecord record;
    record.fixed->fileVersionMS = 0x00010006;
    record.stringTables = {
        {u"040704B0", {{u"CompanyName", u"DRELLIN GmbH"}}},
        {u"040904E4",
         {{u"Company", u"short"},
          {u"CompanyName", u"DRELLIN"},
          {u"Empty", u""},
          {u"ProductName", u"Quorvane"}}},
    };
    // The order here is the reverse of the string tables: 0x0409 comes first as a translation,
    // while 040704B0 is the first table. A lookup that took a table by its position among the
    // translations would therefore give the wrong company name.
    record.translations = std::vector<platform::VersionTranslation>{{0x0409, 0x04E4}, {0x0407, 0x04B0}};
    return record;
}

// Takes exactly `length` characters and looks for no terminating zero, so the caller must know
// that many can be read. The length is in UTF-16 units, not bytes.
std::u16string textAt(const void *value, std::uint32_t length)
{
    return std::u16string(static_cast<const char16_t *>(value), length);
}

// Offset of the first node from `from` on whose key is `key` (found as UTF-16LE text with its zero).
std::size_t nodeOffset(const Bytes &block, std::u16string_view key, std::size_t from = 0)
{
    Bytes pattern;
    for (const char16_t c : key) {
        pattern.push_back(static_cast<std::uint8_t>(c));
        pattern.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    // The closing zero keeps a key from matching the start of a longer one: "Company" is not found
    // inside "CompanyName", where an N follows instead of the zero. The front of the key is not
    // checked in this way.
    pattern.insert(pattern.end(), {0, 0});
    // A key stands behind three 16-bit words, so the first place it can be is six bytes after
    // `from`, and the node starts six bytes before the match. Steps of two need an even `from`.
    for (std::size_t at = from + 6; at + pattern.size() <= block.size(); at += 2) {
        if (std::equal(pattern.begin(), pattern.end(), block.begin() + static_cast<std::ptrdiff_t>(at)))
            return at - 6;
    }
    // The failure is recorded but the test goes on with offset 0, which is the root node.
    ADD_FAILURE() << "no node with that key";
    return 0;
}

// Stores the low byte first, whatever the byte order of the machine: 0xFFF0 becomes F0 FF. There
// is no range check, so offset + 1 must lie inside the bytes.
void put16(Bytes &bytes, std::size_t offset, std::uint16_t value)
{
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// --- Queries --------------------------------------------------------------------------------------

struct TextQuery
{
    const char16_t *path;
    const char16_t *text; // nullptr: not found
};

TEST(VersionQuery, FindsTextValuesByPath)
{
    const Bytes block = platform::buildVersionBlock(sampleRecord());
    // Besides plain hits, these cover letter case, a trailing backslash, and keys that are one
    // character shorter or longer than a stored one. 040904B0 joins the language of one table with
    // the code page of the other and must match neither, and a path that leaves out the table
    // level finds nothing.
    const TextQuery cases[] = {
        {u"\\StringFileInfo\\040904E4\\CompanyName", u"DRELLIN"},
        {u"\\stringfileinfo\\040904e4\\COMPANYNAME", u"DRELLIN"},
        {u"\\StringFileInfo\\040904E4\\CompanyName\\", u"DRELLIN"},
        {u"\\StringFileInfo\\040904E4\\Company", u"short"},
        {u"\\StringFileInfo\\040904E4\\ProductName", u"Quorvane"},
        {u"\\StringFileInfo\\040704B0\\CompanyName", u"DRELLIN GmbH"},
        {u"\\StringFileInfo\\040904E4\\Empty", u""},
        {u"\\StringFileInfo\\040904E4\\CompanyNam", nullptr},
        {u"\\StringFileInfo\\040904E4\\CompanyNameX", nullptr},
        {u"\\StringFileInfo\\040904E4\\Comments", nullptr},
        {u"\\StringFileInfo\\040904B0\\CompanyName", nullptr},
        {u"\\StringFileInfo\\CompanyName", nullptr},
    };
    for (const TextQuery &query : cases) {
        const std::u16string path = query.path;
        // The trace text narrows each character to one byte, which is enough because the paths are
        // plain ASCII.
        SCOPED_TRACE(std::string(path.begin(), path.end()));
        const void *value = nullptr;
        // None of the expected lengths is 99, so a call that succeeds without writing the length
        // is noticed.
        std::uint32_t length = 99;
        const bool found = platform::verQueryValue(block.data(), path, &value, &length);
        if (!query.text) {
            EXPECT_FALSE(found);
            EXPECT_EQ(platform::lastErrorCode(), std::uint32_t(ENODATA));
            continue;
        }
        ASSERT_TRUE(found);
        const std::u16string expected = query.text;
        // The length counts the terminating zero, when there is text at all.
        EXPECT_EQ(length, expected.empty() ? 0u : expected.size() + 1);
        // This reads up to the first zero and not up to `length`, so it also checks that the text
        // is terminated where it should be. For "DRELLIN" the length is 8, seven characters and
        // the zero.
        EXPECT_EQ(std::u16string(static_cast<const char16_t *>(value)), expected);
    }
}

TEST(VersionQuery, RootGivesFixedFileInfo)
{
    const Bytes block = platform::buildVersionBlock(sampleRecord());
    for (const std::u16string path : {u"\\", u""}) {
        const void *value = nullptr;
        std::uint32_t length = 0;
        ASSERT_TRUE(platform::verQueryValue(block.data(), path, &value, &length));
        // Stops the test here on a wrong length, because decodeFixedFileInfo gets only a pointer
        // and could read past a shorter value.
        ASSERT_EQ(length, platform::kFixedFileInfoSize);
        const platform::FixedFileInfo info = platform::decodeFixedFileInfo(value);
        EXPECT_EQ(info.signature, platform::kFixedFileInfoSignature);
        EXPECT_EQ(info.fileVersionMS, 0x00010006u);
    }

    platform::VersionRecord bare = sampleRecord();
    // Without fixed information the root node has a value length of 0. Asking for the root then
    // still succeeds, with length 0, which differs from the failure for a path that does not
    // exist.
    bare.fixed.reset();
    const Bytes withoutFixed = platform::buildVersionBlock(bare);
    const void *value = nullptr;
    std::uint32_t length = 99;
    ASSERT_TRUE(platform::verQueryValue(withoutFixed.data(), u"\\", &value, &length));
    EXPECT_EQ(length, 0u);
    // The string values are still found behind a root without a value.
    EXPECT_TRUE(platform::verQueryValue(withoutFixed.data(), u"\\StringFileInfo\\040904E4\\CompanyName",
                                        &value, &length));
    // Seven characters leave out the terminating zero, which the reported length would include.
    EXPECT_EQ(textAt(value, 7), u"DRELLIN");
}

TEST(VersionQuery, TranslationTableWithOrWithoutTrailingBackslash)
{
    const Bytes block = platform::buildVersionBlock(sampleRecord());
    for (const std::u16string path :
         {u"\\VarFileInfo\\Translation", u"\\VarFileInfo\\Translation\\", u"\\varfileinfo\\TRANSLATION"}) {
        const void *value = nullptr;
        std::uint32_t length = 0;
        ASSERT_TRUE(platform::verQueryValue(block.data(), path, &value, &length));
        // Binary values are measured in bytes, text values in characters. Two translations of two
        // 16-bit numbers each make 8.
        ASSERT_EQ(length, 8u);
        const Bytes pairs(static_cast<const std::uint8_t *>(value),
                          static_cast<const std::uint8_t *>(value) + 8);
        // Each pair is language then code page, low byte first, in the order of the record: 0x0409
        // and 0x04E4 become 09 04 E4 04.
        EXPECT_EQ(pairs, (Bytes{0x09, 0x04, 0xE4, 0x04, 0x07, 0x04, 0xB0, 0x04}));
    }
    const void *value = nullptr;
    std::uint32_t length = 0;
    // Translation has a value but no children, so a path that goes on below it must fail instead
    // of giving the value of the last node that matched.
    EXPECT_FALSE(platform::verQueryValue(block.data(), u"\\VarFileInfo\\Translation\\More", &value, &length));
}

TEST(VersionQuery, MissingArgumentsFail)
{
    const Bytes block = platform::buildVersionBlock(sampleRecord());
    const void *value = nullptr;
    std::uint32_t length = 0;
    // Each call leaves out one argument and keeps the others valid, so every null pointer is
    // tested alone.
    EXPECT_FALSE(platform::verQueryValue(nullptr, u"\\", &value, &length));
    EXPECT_EQ(platform::lastErrorCode(), std::uint32_t(EINVAL));
    EXPECT_FALSE(platform::verQueryValue(block.data(), u"\\", nullptr, &length));
    EXPECT_FALSE(platform::verQueryValue(block.data(), u"\\", &value, nullptr));
}

TEST(VersionBlock, StringTableKeyIsUpperCaseHex)
{
    EXPECT_EQ(platform::stringTableKey({0x0409, 0x04E4}), u"040904E4");
    // Lower-case digits in the source make no difference to a number; this pair checks that
    // letters come out in upper case and that 0x00ef keeps its leading zeros, giving four digits
    // for each half.
    EXPECT_EQ(platform::stringTableKey({0xabcd, 0x00ef}), u"ABCD00EF");
}

// The layout of the nodes, byte for byte, for a block small enough to write out by hand.
TEST(VersionBlock, WindowsLayout)
{
    platform::VersionRecord record;
    record.fixed.reset();
    record.stringTables = {{u"040904E4", {{u"A", u"xy"}}}};
    record.translations = std::vector<platform::VersionTranslation>{{0x0409, 0x04E4}};
    const Bytes block = platform::buildVersionBlock(record);

    Bytes expected;
    // Appends a node up to where its value or first child begins: three words, the key with its
    // zero, then padding to a multiple of four. The padding counts from the start of the whole
    // block, since `expected` begins there. For the root that is 6 + 30 + 2 = 38 bytes, rounded up
    // to 40.
    const auto node = [&](std::uint16_t length, std::uint16_t valueLength, std::uint16_t type,
                          std::u16string_view key) {
        for (const std::uint16_t word : {length, valueLength, type})
            expected.insert(expected.end(), {std::uint8_t(word), std::uint8_t(word >> 8)});
        for (const char16_t c : key)
            expected.insert(expected.end(), {std::uint8_t(c), std::uint8_t(c >> 8)});
        expected.insert(expected.end(), {0, 0});
        expected.resize((expected.size() + 3) / 4 * 4, 0);
    };
    // Offsets: root 0..188 (no value, children from 40), StringFileInfo 40..118, its table 76..118,
    // "A" 100..118 (three characters with the zero), two bytes of padding that no wLength counts,
    // VarFileInfo 120..188, Translation 152..188 (four bytes of pairs).
    node(188, 0, 0, u"VS_VERSION_INFO");
    node(78, 0, 1, u"StringFileInfo");
    node(42, 0, 1, u"040904E4");
    // The key ends at 110 and is padded to 112, where the value starts. The length 18 is 6 for the
    // words, 4 for the key, 2 of padding and 6 for the value; the value length 3 counts
    // characters, as type 1 stands for text.
    node(18, 3, 1, u"A");
    expected.insert(expected.end(), {'x', 0, 'y', 0, 0, 0});
    // The next child has to start at a multiple of four, so 118 becomes 120. StringFileInfo still
    // ends at 118 by its own length of 78, while the root's 188 spans the gap.
    expected.resize(120, 0);
    node(68, 0, 1, u"VarFileInfo");
    // Type 0 marks a binary value, and its length 4 is in bytes, unlike the 3 characters of "A"
    // above.
    node(36, 4, 0, u"Translation");
    expected.insert(expected.end(), {0x09, 0x04, 0xE4, 0x04});
    // Checks the bytes written by hand against the root length of 188 first, so a slip in them is
    // not taken for an error of buildVersionBlock.
    ASSERT_EQ(expected.size(), 188u);
    EXPECT_EQ(block, expected);
}

// --- Broken blocks --------------------------------------------------------------------------------

struct BrokenBlock
{
    const char *what;
    // Changes a copy of the good block in place. The offsets it uses were found in the good block
    // and hold for the copy too, as long as only values are overwritten and nothing is moved.
    std::function<void(Bytes &)> breakIt;
};

TEST(VersionQuery, MalformedBlocksFailCleanly)
{
    const Bytes good = platform::buildVersionBlock(sampleRecord());
    const std::size_t stringFileInfo = nodeOffset(good, u"StringFileInfo");
    const std::size_t table = nodeOffset(good, u"040904E4");
    const std::size_t company = nodeOffset(good, u"Company", table);
    // The search has to start at the table: from the start of the block it would find the
    // CompanyName of 040704B0, which is stored earlier.
    const std::size_t companyName = nodeOffset(good, u"CompanyName", table);
    // The lookup below is for ProductName, the last entry of the second table, so each broken node
    // lies on its way: the root, StringFileInfo, the table, or a sibling to step over. A header
    // takes six bytes, which makes 3, 4 and 5 too short. A root of 20 bytes has room for seven
    // characters of its key, and 6 + 2 * 4 leaves "Comp" without a zero.
    const BrokenBlock cases[] = {
        {"root shorter than a header", [](Bytes &b) { put16(b, 0, 4); }},
        {"root cut inside its key", [](Bytes &b) { put16(b, 0, 20); }},
        {"root value longer than the root", [](Bytes &b) { put16(b, 2, 0xFFFF); }},
        {"child longer than its parent", [&](Bytes &b) { put16(b, stringFileInfo, 0xFFF0); }},
        {"child shorter than a header", [&](Bytes &b) { put16(b, table, 3); }},
        {"sibling shorter than a header", [&](Bytes &b) { put16(b, company, 5); }},
        {"text without its zero",
         [&](Bytes &b) {
             // "short" plus its zero ends the node "Company": replace the zero.
             const std::size_t end = company + (b[company] | b[company + 1] << 8);
             put16(b, end - 2, u'!');
         }},
        {"key running to the end of its node", [&](Bytes &b) { put16(b, companyName, 6 + 2 * 4); }},
    };
    for (const BrokenBlock &broken : cases) {
        SCOPED_TRACE(broken.what);
        Bytes block = good;
        broken.breakIt(block);
        // The block's own length decides how much of it is read: keep the buffer no larger.
        block.resize(std::min<std::size_t>(block.size(), block[0] | block[1] << 8));
        const void *value = nullptr;
        std::uint32_t length = 0;
        // ProductName itself is intact in all cases. Finding it anyway would mean that the damage
        // before it was passed over, and ENODATA instead of EINVAL would mean it was taken for a
        // missing key.
        EXPECT_FALSE(platform::verQueryValue(block.data(), u"\\StringFileInfo\\040904E4\\ProductName", &value,
                                             &length));
        EXPECT_EQ(platform::lastErrorCode(), std::uint32_t(EINVAL));
    }
}

// Every cut of a block, claiming to be as long as what is left: each query either finds a value that
// lies wholly inside the bytes, or fails. Run under a memory checker, this also shows that nothing
// is read past the end.
TEST(VersionQuery, EveryCutOfABlockStaysInside)
{
    const Bytes good = platform::buildVersionBlock(sampleRecord());
    const std::u16string paths[] = {
        u"\\", u"\\VarFileInfo\\Translation", u"\\StringFileInfo\\040904E4\\Empty",
        u"\\StringFileInfo\\040904E4\\ProductName", u"\\StringFileInfo\\040704B0\\CompanyName"};
    for (std::size_t size = 0; size < good.size(); ++size) {
        Bytes block(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
        // With no or one byte there is no room for the length word, so those two cuts stay as they
        // are. From two bytes on, the root claims the cut size, so the block looks complete at the
        // top and the damage shows further down.
        if (size >= 2)
            put16(block, 0, static_cast<std::uint16_t>(size));
        for (const std::u16string &path : paths) {
            platform::VersionValue value;
            // The size is passed along here, so cuts of 0 and 1 bytes can be tested too. Any
            // result other than Found will do: which one it is depends on where the cut falls.
            if (platform::queryVersionBlock(block.data(), block.size(), path, value) !=
                platform::VersionQuery::Found)
                continue;
            // A value of length 0 covers no bytes, so its pointer is not held to any range.
            if (value.length == 0)
                continue;
            const auto *begin = static_cast<const std::uint8_t *>(value.data);
            // The length of a text counts characters of two bytes each, that of other values
            // counts bytes. Without the factor, a text running past the end by up to half its size
            // would go unnoticed.
            const std::size_t bytes = value.text ? std::size_t(value.length) * 2 : value.length;
            ASSERT_GE(begin, block.data()) << size;
            ASSERT_LE(begin + bytes, block.data() + block.size()) << size;
        }
    }
}

// --- Finding the block in a file ------------------------------------------------------------------

class FileVersionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qvversion-XXXXXX").string();
        // mkdtemp creates the folder and writes its final name over the six X in the string, so
        // `m_dir` can be set only afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // With the default name the path is the same each time, so the loops below work on one file
    // instead of filling the folder with hundreds.
    std::string write(const Bytes &bytes, const std::string &name = "file")
    {
        const std::string path = (m_dir / name).string();
        EXPECT_TRUE(testsupport::writeBytes(path, bytes));
        return path;
    }

    std::filesystem::path m_dir;
};

TEST_F(FileVersionTest, ReadsTheBlockFromEveryKindOfElfFile)
{
    const Bytes block = platform::buildVersionBlock(sampleRecord());
    for (const bool is64 : {true, false}) {
        for (const bool big : {false, true}) {
            SCOPED_TRACE(std::string(is64 ? "ELF64" : "ELF32") + (big ? " big-endian" : " little-endian"));
            ElfImage image = testsupport::versionElfImage(block, is64, big);
            const std::string path = write(image.build());
            // The size is asked for first and then used for the buffer, the order in which callers
            // need the two functions. The assertion stops the test before a buffer of the wrong
            // size is compared.
            ASSERT_EQ(platform::getFileVersionInfoSize(path), block.size());
            Bytes read(block.size());
            ASSERT_TRUE(platform::getFileVersionInfo(path, std::uint32_t(read.size()), read.data()));
            // The same bytes are expected from all four kinds: the byte order of the ELF file
            // applies to its headers, while the version block inside stays little-endian.
            EXPECT_EQ(read, block);
        }
    }
}

TEST_F(FileVersionTest, SectionLargerThanTheBlock)
{
    // A section padded after the block: the block is as long as its root says.
    const Bytes block = platform::buildVersionBlock(sampleRecord());
    Bytes padded = block;
    // The filler is not zero, so it would show up if it were taken as part of the block, and 13 is
    // no multiple of four, so it cannot pass for alignment padding.
    padded.resize(block.size() + 13, 0xEE);
    const std::string path = write(testsupport::versionElfImage(padded).build());
    EXPECT_EQ(platform::getFileVersionInfoSize(path), block.size());

    // A larger buffer than needed: the rest is cleared.
    Bytes read(block.size() + 8, 0xAA);
    ASSERT_TRUE(platform::getFileVersionInfo(path, std::uint32_t(read.size()), read.data()));
    EXPECT_TRUE(std::equal(block.begin(), block.end(), read.begin()));
    // The buffer was filled with 0xAA, so zeros in the last eight bytes can come only from the
    // call.
    EXPECT_EQ(Bytes(read.end() - 8, read.end()), Bytes(8, 0));
}

TEST_F(FileVersionTest, ExtendedSectionNumbering)
{
    // With e_shnum 0 and e_shstrndx SHN_XINDEX, the count and the names' index are in section 0.
    ElfImage image = testsupport::versionElfImage(platform::buildVersionBlock(sampleRecord()));
    Bytes bytes = image.build();
    image.setSection(bytes, 0, ElfImage::Size, image.sectionCount());
    image.setSection(bytes, 0, ElfImage::Link, image.namesIndex());
    // A count of 0 means extended numbering only together with the size stored in section 0 above.
    // The same header without that size is among the broken files below, where it ends in ENODATA.
    image.setHeader(bytes, ElfImage::Count, 0);
    image.setHeader(bytes, ElfImage::NamesIndex, 0xFFFF);
    EXPECT_GT(platform::getFileVersionInfoSize(write(bytes)), 0u);
}

TEST_F(FileVersionTest, BufferProblems)
{
    const Bytes block = platform::buildVersionBlock(sampleRecord());
    const std::string path = write(testsupport::versionElfImage(block).build());
    // One byte too few is the closest miss. The filler shows that the call refuses as a whole and
    // does not copy the part that would fit.
    Bytes read(block.size() - 1, 0xAA);
    EXPECT_FALSE(platform::getFileVersionInfo(path, std::uint32_t(read.size()), read.data()));
    EXPECT_EQ(platform::lastErrorCode(), std::uint32_t(ENOBUFS));
    EXPECT_EQ(read, Bytes(block.size() - 1, 0xAA)); // nothing written

    // The block fits in 4096 bytes, so the null pointer is the only problem and the code is
    // EINVAL, not ENOBUFS.
    EXPECT_FALSE(platform::getFileVersionInfo(path, 4096, nullptr));
    EXPECT_EQ(platform::lastErrorCode(), std::uint32_t(EINVAL));
}

struct BrokenFile
{
    const char *what;
    std::function<Bytes()> make;
    // ENODATA stands for a file without version information, whether it is no ELF file or just has
    // no such section. ENOEXEC stands for a damaged ELF structure, and EINVAL for a section that
    // was found but holds no valid block.
    int code;
};

TEST_F(FileVersionTest, BrokenFilesFailWithTheirCode)
{
    const Bytes block = platform::buildVersionBlock(sampleRecord());
    // The version section in a 64-bit little-endian file, with one thing broken by `breakIt`.
    const auto elf = [block](std::function<void(const ElfImage &, Bytes &)> breakIt, bool is64 = true) {
        // Captures by copy, because the file is made only when the loop calls `make`, after the
        // parameters of the outer function are gone.
        return [block, breakIt, is64] {
            ElfImage image = testsupport::versionElfImage(block, is64);
            Bytes bytes = image.build();
            breakIt(image, bytes);
            return bytes;
        };
    };
    const auto withSection = [](ElfImage::SectionField field, std::uint64_t value) {
        return [field, value](const ElfImage &image, Bytes &bytes) {
            // Overwrites a single field of the finished file, so everything else stays valid and
            // the error code can be traced to that field.
            image.setSection(bytes, ElfImage::indexOf(1), field, value);
        };
    };
    const auto withHeader = [](ElfImage::HeaderField field, std::uint64_t value) {
        return [field, value](const ElfImage &image, Bytes &bytes) { image.setHeader(bytes, field, value); };
    };
    const auto withSections = [](std::vector<testsupport::ElfSection> sections) {
        return [sections] {
            ElfImage image;
            image.sections = sections;
            return image.build();
        };
    };
    const auto text = [](const std::string &content) {
        return [content] { return Bytes(content.begin(), content.end()); };
    };

    // An ELF file starts with 16 bytes of identification, in which byte 4 is the class and byte 5
    // the byte order, and a 64-bit header has 64 bytes, so 40 cut it short. The wrapping cases aim
    // at the sum of offset and size: a size of 2^64 - 4 added to an offset gives that offset minus
    // 4, which looks as if it were inside the file. The comparison has to be made without that
    // addition.
    const BrokenFile cases[] = {
        {"empty file", text(""), ENODATA},
        {"text file", text("Quorvane is a memory benchmark.\nNothing else here.\n"), ENODATA},
        {"ELF magic and nothing else",
         text("\x7f"
              "ELF"),
         ENOEXEC},
        {"identification only", elf([](const ElfImage &, Bytes &b) { b.resize(16); }), ENOEXEC},
        {"header cut short", elf([](const ElfImage &, Bytes &b) { b.resize(40); }), ENOEXEC},
        {"unknown class", elf([](const ElfImage &, Bytes &b) { b[4] = 3; }), ENOEXEC},
        {"unknown byte order", elf([](const ElfImage &, Bytes &b) { b[5] = 0; }), ENOEXEC},
        {"no section table", elf(withHeader(ElfImage::SectionTable, 0)), ENODATA},
        {"section table past the end", elf(withHeader(ElfImage::SectionTable, 1u << 20)), ENOEXEC},
        {"section table offset wrapping", elf(withHeader(ElfImage::SectionTable, ~std::uint64_t(0) - 7)),
         ENOEXEC},
        {"32-bit section table past the end",
         elf([](const ElfImage &i, Bytes &b) { i.setHeader(b, ElfImage::SectionTable, 0xFFFFFFF0u); }, false),
         ENOEXEC},
        {"section header entries too small", elf(withHeader(ElfImage::EntrySize, 16)), ENOEXEC},
        {"more sections than the file holds", elf(withHeader(ElfImage::Count, 0xFFFE)), ENOEXEC},
        {"section table cut short",
         elf([](const ElfImage &i, Bytes &b) { b.resize(i.tableOffset() + 2 * i.entrySize() + 10); }),
         ENOEXEC},
        {"names index past the table", elf(withHeader(ElfImage::NamesIndex, 40)), ENOEXEC},
        {"no section names", elf(withHeader(ElfImage::NamesIndex, 0)), ENODATA},
        {"zero sections in extended numbering", elf(withHeader(ElfImage::Count, 0)), ENODATA},
        {"names past the end", elf([](const ElfImage &i, Bytes &b) {
             i.setSection(b, i.namesIndex(), ElfImage::Offset, 1u << 30);
         }),
         ENOEXEC},
        {"names longer than the file",
         elf([](const ElfImage &i, Bytes &b) { i.setSection(b, i.namesIndex(), ElfImage::Size, 1u << 30); }),
         ENOEXEC},
        {"names without contents", elf([](const ElfImage &i, Bytes &b) {
             // A section of this type takes up no bytes in the file. For the names this makes
             // every section unreadable and counts as damage, while a version section of this type
             // counts as having no version information.
             i.setSection(b, i.namesIndex(), ElfImage::Type, testsupport::kSectionNoBits);
         }),
         ENOEXEC},
        {"section name past the names", elf(withSection(ElfImage::Name, 5000)), ENOEXEC},
        {"version section past the end", elf(withSection(ElfImage::Offset, 1u << 30)), ENOEXEC},
        {"version section longer than the file", elf(withSection(ElfImage::Size, 1u << 30)), ENOEXEC},
        {"version section end wrapping", elf(withSection(ElfImage::Size, ~std::uint64_t(0) - 3)), ENOEXEC},
        {"version section without contents", elf(withSection(ElfImage::Type, testsupport::kSectionNoBits)),
         ENODATA},
        {"no version section", withSections({{".text", Bytes(8, 0x90)}, {".data", Bytes(4, 1)}}), ENODATA},
        {"only a longer name", withSections({{".qvversion2", block}}), ENODATA},
        {"only a shorter name", withSections({{".qvversio", block}}), ENODATA},
        {"name in other letter case", withSections({{".QVVERSION", block}}), ENODATA},
        {"version section smaller than a header", withSections({{".qvversion", Bytes{8, 0, 0}}}), EINVAL},
        {"version section of garbage", withSections({{".qvversion", Bytes(64, 0x41)}}), EINVAL},
        {"block longer than its section",
         withSections({{".qvversion", Bytes(block.begin(), block.begin() + 100)}}), EINVAL},
        {"block with another root key",
         [block] {
             Bytes other = block;
             // The key starts after 6 bytes and its fifteenth character, the final O, is 14
             // characters of two bytes further on, at offset 34. The lengths stay correct, so only
             // a comparison of the root key can reject this block.
             put16(other, 6 + 2 * 14, u'X'); // VS_VERSION_INFX
             ElfImage image;
             image.sections = {{".qvversion", other}};
             return image.build();
         },
         EINVAL},
    };
    for (const BrokenFile &broken : cases) {
        SCOPED_TRACE(broken.what);
        const std::string path = write(broken.make());
        EXPECT_EQ(platform::getFileVersionInfoSize(path), 0u);
        EXPECT_EQ(platform::lastErrorCode(), std::uint32_t(broken.code))
            << platform::systemErrorMessage(platform::lastErrorCode());
        // Large enough for the sample block, so getFileVersionInfo cannot fail for lack of room
        // and has to report the same cause as the size query.
        Bytes buffer(4096);
        EXPECT_FALSE(platform::getFileVersionInfo(path, std::uint32_t(buffer.size()), buffer.data()));
        EXPECT_EQ(platform::lastErrorCode(), std::uint32_t(broken.code));
    }
}

// However the file is cut short, the lookup fails; the full file succeeds.
TEST_F(FileVersionTest, EveryCutOfAFileFails)
{
    for (const bool is64 : {true, false}) {
        const Bytes whole =
            testsupport::versionElfImage(platform::buildVersionBlock(sampleRecord()), is64).build();
        // Starts with the empty file and stops one byte short of the whole one, so even the loss
        // of the last byte must be noticed.
        for (std::size_t size = 0; size < whole.size(); ++size) {
            const std::string path = write(Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(size)));
            ASSERT_EQ(platform::getFileVersionInfoSize(path), 0u) << size;
            const std::uint32_t code = platform::lastErrorCode();
            // The code depends on the place of the cut: with fewer than four bytes the ELF magic
            // is incomplete and the file is like any text, with the magic alone it is a damaged
            // ELF file.
            ASSERT_TRUE(code == ENODATA || code == ENOEXEC || code == EINVAL) << size << ": " << code;
        }
        // Shows that the failures above come from the cuts and not from the file itself.
        EXPECT_GT(platform::getFileVersionInfoSize(write(whole)), 0u);
    }
}

TEST_F(FileVersionTest, FilesThatCannotBeRead)
{
    EXPECT_EQ(platform::getFileVersionInfoSize((m_dir / "no-such-file").string()), 0u);
    EXPECT_EQ(platform::lastErrorCode(), std::uint32_t(ENOENT));
    // Linux lets a folder be opened for reading and refuses only the read itself, so this reaches
    // a later step than the missing file does.
    EXPECT_EQ(platform::getFileVersionInfoSize(m_dir.string()), 0u);
    EXPECT_EQ(platform::lastErrorCode(), std::uint32_t(EISDIR));
}

TEST_F(FileVersionTest, LastErrorCodeBelongsToTheThread)
{
    // Leaves ENOENT as this thread's code. The other thread then fails with ENODATA, a different
    // code, so a shared variable would show up in the last check.
    EXPECT_EQ(platform::getFileVersionInfoSize((m_dir / "no-such-file").string()), 0u);
    const std::string textFile = write(Bytes{'h', 'i'});
    std::uint32_t otherThreadCode = 0;
    // The join must come before the checks: it makes the other thread's result visible here and
    // keeps the captured locals alive for as long as that thread uses them.
    std::thread([&] {
        platform::getFileVersionInfoSize(textFile);
        otherThreadCode = platform::lastErrorCode();
    }).join();
    EXPECT_EQ(otherThreadCode, std::uint32_t(ENODATA));
    EXPECT_EQ(platform::lastErrorCode(), std::uint32_t(ENOENT));
}

TEST(FileVersionErrors, MessagesAreTheSystemTexts)
{
    // Compares with strerror instead of fixed texts, since its wording depends on the C library
    // and the locale.
    for (const int code : {ENOENT, ENODATA, ENOEXEC, EINVAL, ENOBUFS})
        EXPECT_EQ(platform::systemErrorMessage(std::uint32_t(code)), std::strerror(code));
}

} // namespace
