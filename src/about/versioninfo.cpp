#include "about/versioninfo.h"

#include "platform/fileversion.h"
#include "platform/platform.h"
#include "platform/versionblock.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The system's failure `code` as the error box shows it: the code first, then the system's text
// for it, which alone ("Invalid argument") would not tell one failure from another.
[[noreturn]] void throwOsError(std::uint32_t code)
{
    throw platform::OsError(code, "System Error.  Code: " + std::to_string(code) + ".\n" +
                                      platform::systemErrorMessage(code));
}

[[noreturn]] void throwLastError()
{
    throwOsError(platform::lastErrorCode());
}

// The version block of the file: its size, then the block itself. Empty when either step fails; the
// platform keeps the error code.
std::vector<unsigned char> readBlock(const std::string &path)
{
    const std::uint32_t size = platform::getFileVersionInfoSize(path);
    if (size == 0)
        return {};
    std::vector<unsigned char> block(size);
    if (!platform::getFileVersionInfo(path, size, block.data()))
        return {};
    return block;
}

// Whether the `size` bytes at `value` lie inside `block`.
bool insideBlock(const std::vector<unsigned char> &block, const void *value, std::size_t size)
{
    const auto *at = static_cast<const unsigned char *>(value);
    return at >= block.data() && at <= block.data() + block.size() &&
           size <= std::size_t(block.data() + block.size() - at);
}

} // namespace

TEXEVersionData ReadVersionData(const QString &path)
{
    // The buffer goes with the vector on every way out, errors included.
    const std::vector<unsigned char> block = readBlock(path.toStdString());
    if (block.empty())
        throwLastError();

    const void *table = nullptr;
    std::uint32_t tableLength = 0;
    if (!platform::verQueryValue(block.data(), u"\\VarFileInfo\\Translation\\", &table, &tableLength))
        throwLastError();
    if (tableLength < 4 || !insideBlock(block, table, 4)) {
        // A table without a single pair gives nothing to build the key from: no table at all.
        throwOsError(platform::noVersionValueCode());
    }
    // Only the first (language, code page) pair counts. The value need not be aligned.
    unsigned char pair[4];
    std::memcpy(pair, table, sizeof pair);
    const unsigned language = pair[0] | pair[1] << 8;
    const unsigned codePage = pair[2] | pair[3] << 8;
    // Upper-case hexadecimal, as the program's own key "040904E4" is written.
    const QString key = QString::asprintf("%.4X%.4X", language, codePage);
    const QString prefix = QStringLiteral("\\StringFileInfo\\") + key;

    TEXEVersionData data;
    const struct
    {
        const char16_t *name;
        QString TEXEVersionData::*field;
    } values[] = {
        {u"\\CompanyName", &TEXEVersionData::CompanyName},
        {u"\\FileDescription", &TEXEVersionData::FileDescription},
        {u"\\FileVersion", &TEXEVersionData::FileVersion},
        {u"\\InternalName", &TEXEVersionData::InternalName},
        {u"\\LegalCopyright", &TEXEVersionData::LegalCopyright},
        {u"\\LegalTrademarks", &TEXEVersionData::LegalTrademarks},
        {u"\\OriginalFileName", &TEXEVersionData::OriginalFileName},
        {u"\\ProductName", &TEXEVersionData::ProductName},
        {u"\\ProductVersion", &TEXEVersionData::ProductVersion},
        {u"\\Comments", &TEXEVersionData::Comments},
        {u"\\PrivateBuild", &TEXEVersionData::PrivateBuild},
        {u"\\SpecialBuild", &TEXEVersionData::SpecialBuild},
    };
    for (const auto &value : values) {
        const void *text = nullptr;
        std::uint32_t length = 0;
        if (!platform::verQueryValue(block.data(), (prefix + QString::fromUtf16(value.name)).toStdU16String(),
                                     &text, &length))
            continue;
        // The text ends at its zero, at the length the block gives it, or at the block's end,
        // whichever comes first: a value stored as binary counts its length in bytes.
        const std::u16string found = platform::versionText(block.data(), block.size(), text, length);
        data.*value.field = QString::fromStdU16String(found);
    }
    return data;
}

bool ReadFixedFileVersion(const QString &path, quint16 &major, quint16 &minor)
{
    const std::vector<unsigned char> block = readBlock(path.toStdString());
    if (block.empty())
        return false;
    const void *value = nullptr;
    std::uint32_t length = 0;
    if (!platform::verQueryValue(block.data(), u"\\", &value, &length) ||
        length < platform::kFixedFileInfoSize || !insideBlock(block, value, platform::kFixedFileInfoSize))
        return false;
    const platform::FixedFileInfo info = platform::decodeFixedFileInfo(value);
    if (info.signature != platform::kFixedFileInfoSignature)
        return false;
    major = static_cast<quint16>(info.fileVersionMS >> 16);
    minor = static_cast<quint16>(info.fileVersionMS & 0xFFFF);
    return true;
}

QString AppVersionText(const QString &path)
{
    quint16 major = 0xFFFF;
    quint16 minor = 0xFFFF;
    if (!ReadFixedFileVersion(path, major, minor)) {
        major = 0xFFFF;
        minor = 0xFFFF;
    }
    return QString::asprintf("%d.%d", int(major), int(minor));
}
