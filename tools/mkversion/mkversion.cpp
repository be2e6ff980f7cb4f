// mkversion: writes the program's version block (the binary VS_VERSIONINFO layout) and the Windows
// resource script with the same values, so that both builds carry one version record.
//
//   mkversion --block <file> --rc <file> --file-version 1.6.0.0 --product-version 1.6.0.0
//             --translation 0x0409 0x04E4 [--translation <language> <code page> ...]
//             [--string Name=Text ...]
//
// The strings go into one string table, keyed by the first translation. Texts are UTF-8 on the
// command line; the block holds them as UTF-16 and the script as UTF-8 (code page 65001).
#include "platform/versionblock.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Turns the command line into one Options, builds a version record from it, and writes that record
// out twice: serialised as the binary block and spelled out as the script. The script reads its
// table key and fixed flags from the record but its versions, strings and translations from the
// Options, so the record has to come from the same Options. Helpers reject bad input by throwing
// UsageError, which main answers with the usage and exit code 2; other standard exceptions, such
// as a failed write, give 1.
struct Options
{
    std::string blockPath;
    std::string rcPath;
    std::uint16_t fileVersion[4] = {};
    std::uint16_t productVersion[4] = {};
    std::vector<platform::VersionTranslation> translations;
    std::vector<std::pair<std::string, std::string>> strings; // UTF-8 name and text
};

// A mistake in the arguments, as opposed to a failure while working. It derives from
// std::runtime_error, so main must catch it before std::exception or the usage text would not
// appear.
class UsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Base 0 lets the prefix choose the base: "0x0409" is hexadecimal, and a leading zero means octal,
// so "010" gives 8 and "08" is refused.
unsigned long parseNumber(const std::string &text, unsigned long max)
{
    char *end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text.c_str(), &end, 0);
    // strtoul alone is too lenient: it gives 0 for an empty text, stops quietly at the first odd
    // character and wraps a negative number to a large one. An overflow shows only in errno, which
    // is why that is cleared before the call.
    if (text.empty() || *end != '\0' || errno != 0 || value > max || text[0] == '-')
        throw UsageError("not a number from 0 to " + std::to_string(max) + ": \"" + text + "\"");
    return value;
}

// "1.6.0.0": up to four numbers; missing ones are 0.
void parseVersion(const std::string &text, std::uint16_t (&parts)[4])
{
    // "1.6" gives 1, 6, 0, 0. An empty part, as in "1..6" or "1.6.", reaches parseNumber as an
    // empty text and is refused there.
    std::size_t begin = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t dot = text.find('.', begin);
        const std::string part =
            text.substr(begin, dot == std::string::npos ? std::string::npos : dot - begin);
        parts[i] = static_cast<std::uint16_t>(parseNumber(part, 0xFFFF));
        if (dot == std::string::npos) {
            // The rest is cleared explicitly, so a repeated option leaves nothing of the earlier
            // version behind.
            for (int j = i + 1; j < 4; ++j)
                parts[j] = 0;
            return;
        }
        begin = dot + 1;
    }
    // Reached only when a dot follows the fourth number, as in "1.2.3.4.5".
    throw UsageError("a version has at most four numbers: \"" + text + "\"");
}

// Decodes strictly and throws on malformed input instead of substituting a character, so damaged
// text cannot slip into the block.
std::u16string utf16FromUtf8(const std::string &text)
{
    std::u16string out;
    std::size_t i = 0;
    const auto byteAt = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    while (i < text.size()) {
        const unsigned char lead = byteAt(i);
        int extra = 0;
        char32_t code = 0;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            code = lead & 0x07;
        } else {
            throw UsageError("text is not UTF-8: \"" + text + "\"");
        }
        // The bytes left include the lead byte, so there must be more of them than `extra`. This
        // keeps the loop below inside the text.
        if (text.size() - i <= static_cast<std::size_t>(extra))
            throw UsageError("text is not UTF-8: \"" + text + "\"");
        for (int k = 1; k <= extra; ++k) {
            const unsigned char next = byteAt(i + k);
            if ((next & 0xC0) != 0x80)
                throw UsageError("text is not UTF-8: \"" + text + "\"");
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            code = code << 6 | (next & 0x3F);
        }
        // The smallest code that needs each length, indexed by `extra`. C0 80 decodes to 0, below
        // 0x80, and is refused as an overlong form; surrogate codes are refused because they are
        // not characters on their own.
        static constexpr char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            throw UsageError("text is not UTF-8: \"" + text + "\"");
        // Codes above 0xFFFF take a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose upper
        // ten bits give 0xD83D and lower ten 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
        i += 1 + static_cast<std::size_t>(extra);
    }
    return out;
}

Options parseArguments(int argc, char **argv)
{
    Options options;
    bool haveFile = false;
    bool haveProduct = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Moves `i` on to the value, so the loop does not read it as an option. Whatever follows
        // is taken, even if it starts with "--".
        const auto next = [&]() -> std::string {
            if (i + 1 >= argc)
                throw UsageError(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--block") {
            options.blockPath = next();
        } else if (arg == "--rc") {
            options.rcPath = next();
        } else if (arg == "--file-version") {
            parseVersion(next(), options.fileVersion);
            haveFile = true;
        } else if (arg == "--product-version") {
            parseVersion(next(), options.productVersion);
            haveProduct = true;
        } else if (arg == "--translation") {
            // Two statements, so the language is consumed before the code page.
            const auto language = static_cast<std::uint16_t>(parseNumber(next(), 0xFFFF));
            const auto codePage = static_cast<std::uint16_t>(parseNumber(next(), 0xFFFF));
            options.translations.push_back({language, codePage});
        } else if (arg == "--string") {
            const std::string pair = next();
            // Split at the first "=", so the text may contain more of them or be empty; the name
            // may not be empty.
            const std::size_t equals = pair.find('=');
            if (equals == std::string::npos || equals == 0)
                throw UsageError("--string takes Name=Text: \"" + pair + "\"");
            options.strings.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
        } else {
            throw UsageError("unknown argument \"" + arg + "\"");
        }
    }
    if (options.blockPath.empty() || options.rcPath.empty())
        throw UsageError("--block and --rc are both needed");
    if (!haveFile || !haveProduct)
        throw UsageError("--file-version and --product-version are both needed");
    // makeRecord takes the front translation for the table's key, so the list must not be empty.
    if (options.translations.empty())
        throw UsageError("at least one --translation is needed");
    return options;
}

std::uint32_t high(const std::uint16_t (&parts)[4])
{
    // Widened before the shift, since a 16-bit value would be promoted to a signed int. 1.6
    // becomes 0x00010006.
    return std::uint32_t(parts[0]) << 16 | parts[1];
}

std::uint32_t low(const std::uint16_t (&parts)[4])
{
    return std::uint32_t(parts[2]) << 16 | parts[3];
}

platform::VersionRecord makeRecord(const Options &options)
{
    platform::VersionRecord record;
    // `fixed` is written through without being set up here, so a new record must already hold one.
    // Fields not assigned keep their defaults, and the script prints the flags from them.
    record.fixed->fileVersionMS = high(options.fileVersion);
    record.fixed->fileVersionLS = low(options.fileVersion);
    record.fixed->productVersionMS = high(options.productVersion);
    record.fixed->productVersionLS = low(options.productVersion);
    platform::VersionStringTable table;
    table.key = platform::stringTableKey(options.translations.front());
    for (const auto &[name, text] : options.strings)
        table.values.push_back({utf16FromUtf8(name), utf16FromUtf8(text)});
    record.stringTables.push_back(table);
    record.translations = options.translations;
    return record;
}

// A resource-script string literal: quotes doubled, backslashes and line breaks escaped.
std::string rcString(const std::string &text)
{
    // Bytes of multi-byte UTF-8 characters are 0x80 or above, so they match no case and pass
    // through unchanged.
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\"\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
        }
    }
    return out + "\"";
}

std::string hex4(std::uint16_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

std::string versionList(const std::uint16_t (&parts)[4])
{
    return std::to_string(parts[0]) + "," + std::to_string(parts[1]) + "," + std::to_string(parts[2]) + "," +
           std::to_string(parts[3]);
}

std::string makeResourceScript(const Options &options, const platform::VersionRecord &record)
{
    const platform::FixedFileInfo &fixed = *record.fixed;
    std::string key;
    // Narrowing each unit keeps the key intact only while it is ASCII.
    for (const char16_t c : record.stringTables.front().key)
        key += static_cast<char>(c);

    std::string rc;
    rc += "// The program's version resource, written by the build (tools/mkversion) from\n"
          "// cmake/Version.cmake: change the values there.\n"
          "#pragma code_page(65001)\n\n";
    rc += "1 VERSIONINFO\n";
    rc += "FILEVERSION " + versionList(options.fileVersion) + "\n";
    rc += "PRODUCTVERSION " + versionList(options.productVersion) + "\n";
    char flags[160];
    // Five values of up to eight digits need 108 characters with the terminator, so nothing is cut
    // off.
    std::snprintf(flags, sizeof flags,
                  "FILEFLAGSMASK 0x%X\nFILEFLAGS 0x%X\nFILEOS 0x%X\nFILETYPE 0x%X\nFILESUBTYPE 0x%X\n",
                  static_cast<unsigned>(fixed.fileFlagsMask), static_cast<unsigned>(fixed.fileFlags),
                  static_cast<unsigned>(fixed.fileOS), static_cast<unsigned>(fixed.fileType),
                  static_cast<unsigned>(fixed.fileSubtype));
    rc += flags;
    rc += "BEGIN\n"
          "    BLOCK \"StringFileInfo\"\n"
          "    BEGIN\n"
          "        BLOCK \"" +
          key +
          "\"\n"
          "        BEGIN\n";
    for (const auto &[name, text] : options.strings)
        rc += "            VALUE " + rcString(name) + ", " + rcString(text) + "\n";
    rc += "        END\n"
          "    END\n"
          "    BLOCK \"VarFileInfo\"\n"
          "    BEGIN\n"
          "        VALUE \"Translation\"";
    // Each pair continues the same comma-separated list after "Translation".
    for (const platform::VersionTranslation &translation : options.translations)
        rc += ", " + hex4(translation.language) + ", " + hex4(translation.codePage);
    rc += "\n"
          "    END\n"
          "END\n";
    return rc;
}

void writeFile(const std::string &path, const char *data, std::size_t size)
{
    // Binary mode keeps the block's bytes and the script's line breaks as they are on every
    // platform.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(size));
    // Closed before the check, so an error while flushing counts too. A failed open also shows
    // there.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write \"" + path + "\"");
}

} // namespace

int main(int argc, char **argv)
{
    try {
        const Options options = parseArguments(argc, argv);
        // Malformed UTF-8 is found here, before either file is touched.
        const platform::VersionRecord record = makeRecord(options);
        const std::vector<std::uint8_t> block = platform::buildVersionBlock(record);
        writeFile(options.blockPath, reinterpret_cast<const char *>(block.data()), block.size());
        const std::string rc = makeResourceScript(options, record);
        writeFile(options.rcPath, rc.data(), rc.size());
        return 0;
    } catch (const UsageError &error) {
        std::cerr << "mkversion: " << error.what() << "\n"
                  << "usage: mkversion --block <file> --rc <file> --file-version <a.b.c.d> "
                     "--product-version <a.b.c.d> --translation <language> <code page> "
                     "[--string Name=Text ...]\n";
        return 2;
    } catch (const std::exception &error) {
        std::cerr << "mkversion: " << error.what() << "\n";
        return 1;
    }
}
