// The program's identity from the version information of its own file.
#pragma once

#include <QString>
#include <QtGlobal>

// The string values of a file's version information. A value the file does not hold stays empty.
struct TEXEVersionData
{
    QString CompanyName;
    QString FileDescription;
    QString FileVersion;
    QString InternalName;
    QString LegalCopyright;
    QString LegalTrademarks;
    QString OriginalFileName;
    QString ProductName;
    QString ProductVersion;
    QString Comments;
    QString PrivateBuild;
    QString SpecialBuild;
};

// Reads the string values of the file at `path`, from the string table of its first translation.
// Throws platform::OsError when the file has no version information, it cannot be read, or it has
// no translation table.
TEXEVersionData ReadVersionData(const QString &path);

// The major and minor number of the file's fixed file version; false when the file holds none.
bool ReadFixedFileVersion(const QString &path, quint16 &major, quint16 &minor);

// "major.minor" of the file's fixed file version, or "65535.65535" when it cannot be read.
QString AppVersionText(const QString &path);
