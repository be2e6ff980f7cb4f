// ReadVersionData and the fixed file version, on the program's own file and on fixture files whose
// version block the test builds itself.
#include "about/versioninfo.h"
#include "platform/fileversion.h"
#include "platform/platform.h"
#include "platform/versionblock.h"
#include "support/builtprogram.h"
#include "support/elffixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

namespace {

using Values = std::vector<platform::VersionString>;

// Builds a record from its parts for elfFile(). The member `fixed` is not touched, so a record
// made here keeps the default numbers of VersionRecord, which withVersion() in
// fixedFileVersion_data() relies on when it writes through `fixed` without filling it first.
platform::VersionRecord record(std::vector<platform::VersionTranslation> translations,
                               std::vector<platform::VersionStringTable> tables)
{
    platform::VersionRecord result;
    // Assigning even an empty vector makes the translation table present. So record({}, {}) stands
    // for a table without pairs, a different case from translations.reset(), which takes the table
    // away.
    result.translations = std::move(translations);
    result.stringTables = std::move(tables);
    return result;
}

// One translation and its string table. The table's key is the pair written as two four-digit
// hexadecimal numbers, 0x0409 and 0x04E4 giving 040904E4. Change both together, or the values are
// no longer found, as in the row "translation without its string table".
platform::VersionRecord english(Values values)
{
    return record({{0x0409, 0x04E4}}, {{u"040904E4", std::move(values)}});
}

// Goes from record to block to ELF image. The QByteArray constructor copies the bytes, which it
// must, as `bytes` ends with the function.
QByteArray elfFile(const platform::VersionRecord &versionRecord)
{
    const testsupport::Bytes bytes =
        testsupport::versionElfImage(platform::buildVersionBlock(versionRecord)).build();
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

// Puts raw bytes where the version block belongs, past buildVersionBlock(), so that a test can
// store a block the builder would not produce.
QByteArray elfWithSection(const testsupport::Bytes &contents)
{
    testsupport::ElfImage image;
    image.sections = {{".qvversion", contents}};
    const testsupport::Bytes bytes = image.build();
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

// Flattens the structure so that one QCOMPARE checks all twelve fields and names the first index
// that differs. The order here must stay that of enum Field and of the full list in the first data
// row.
QStringList fields(const TEXEVersionData &data)
{
    return {data.CompanyName,    data.FileDescription, data.FileVersion,      data.InternalName,
            data.LegalCopyright, data.LegalTrademarks, data.OriginalFileName, data.ProductName,
            data.ProductVersion, data.Comments,        data.PrivateBuild,     data.SpecialBuild};
}

// Twelve fields, all empty but those given by position.
QStringList expectFields(std::initializer_list<std::pair<int, QString>> given)
{
    QStringList result;
    // All positions must exist before the loop below assigns by index. Null and empty QStrings
    // compare equal, so the expectation does not tell an empty value from an absent one.
    for (int i = 0; i < 12; ++i)
        result << QString();
    for (const auto &[index, text] : given)
        result[index] = text;
    return result;
}

// Positions in the list that fields() returns, from CompanyName at 0 to SpecialBuild at 11. The
// enum is unscoped so that its names convert to the int that expectFields() takes.
enum Field {
    CompanyName,
    FileDescription,
    FileVersion,
    InternalName,
    LegalCopyright,
    LegalTrademarks,
    OriginalFileName,
    ProductName,
    ProductVersion,
    Comments,
    PrivateBuild,
    SpecialBuild
};

QString programFile()
{
    return builtProgram();
}

} // namespace

// The _data slots build whole files in memory, and the slot of the same name writes the row's
// bytes with fixture() and reads them back by path, so the code under test goes through the file
// system as in use.
class VersionInfoTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Counts up for null content too and is not reset between rows, so the path of a "missing
    // file" row cannot be one that an earlier row has written.
    int m_files = 0;

    // A new file holding `content`; a null `content` gives a path where no file is.
    QString fixture(const QByteArray &content)
    {
        const QString path = m_dir.filePath(QStringLiteral("fixture%1").arg(++m_files));
        // The test is for null, not for empty: an empty but non-null array would still create a
        // file of no bytes.
        if (!content.isNull()) {
            QFile file(path);
            // A short write counts as failure. The file closes at the end of this block, so its
            // content is flushed before the path is returned. qFatal stands in for QVERIFY, which
            // returns without a value and cannot be used in a function that returns a string.
            if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
                qFatal("cannot write the fixture file");
        }
        return path;
    }

private slots:
    // When this fails, Qt Test runs none of the other tests, so fixture() can count on the folder.
    void initTestCase() { QVERIFY(m_dir.isValid()); }
#ifdef Q_OS_WIN
    // The fixtures are ELF files, the Linux program's form of the record; on Windows the program's
    // own resource is read.
    void init()
    {
        // Qt Test calls init() before each test row, and a skip here skips that row. The view
        // makes this a comparison of text; two plain char pointers would be compared by address.
        if (QByteArrayView(QTest::currentTestFunction()) != "programFileCarriesItsIdentity")
            QSKIP("an ELF fixture");
    }
#endif

    void programFileCarriesItsIdentity()
    {
        // Reads the strings through ReadVersionData and the short version through AppVersionText,
        // so both ways into the record are tried on a real program.
        const TEXEVersionData data = ReadVersionData(programFile());
        QCOMPARE(data.CompanyName, QStringLiteral("DRELLIN"));
        QCOMPARE(data.ProductName, QStringLiteral("Quorvane"));
        QCOMPARE(AppVersionText(programFile()), QStringLiteral("1.6"));
    }

    void readsValuesOfTheFirstTranslation_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("expected");

        // The thirteenth entry has a name that no field carries; it must neither appear nor
        // disturb the others. The Comments text holds ≥, which is outside Latin-1 and would be
        // lost if the reader narrowed the UTF-16 text.
        const Values all = {{u"CompanyName", u"DRELLIN"},        {u"FileDescription", u"Memory benchmark"},
                            {u"FileVersion", u"1.6.0.0"},        {u"InternalName", u"Quorvane"},
                            {u"LegalCopyright", u"(C) DRELLIN"}, {u"LegalTrademarks", u"Quorvane(TM)"},
                            {u"OriginalFileName", u"Q.exe"},     {u"ProductName", u"Quorvane"},
                            {u"ProductVersion", u"1.6"},         {u"Comments", u"Größe ≥ 1 GiB"},
                            {u"PrivateBuild", u"private"},       {u"SpecialBuild", u"special"},
                            {u"NotAField", u"ignored"}};
        QTest::newRow("all twelve values, in their fields")
            << elfFile(english(all))
            << QStringList{QStringLiteral("DRELLIN"),     QStringLiteral("Memory benchmark"),
                           QStringLiteral("1.6.0.0"),     QStringLiteral("Quorvane"),
                           QStringLiteral("(C) DRELLIN"), QStringLiteral("Quorvane(TM)"),
                           QStringLiteral("Q.exe"),       QStringLiteral("Quorvane"),
                           QStringLiteral("1.6"),         QString::fromUtf8("Größe ≥ 1 GiB"),
                           QStringLiteral("private"),     QStringLiteral("special")};

        // The table of the second translation is stored first, so taking the first table or the
        // last translation both show.
        QTest::newRow("several translations: the first one's table")
            << elfFile(
                   record({{0x0407, 0x04B0}, {0x0409, 0x04E4}},
                          {{u"040904E4", {{u"CompanyName", u"DRELLIN Inc."}, {u"ProductName", u"Quorvane"}}},
                           {u"040704B0", {{u"CompanyName", u"DRELLIN GmbH"}, {u"Comments", u"Deutsch"}}}}))
            << expectFields(
                   {{CompanyName, QStringLiteral("DRELLIN GmbH")}, {Comments, QStringLiteral("Deutsch")}});

        // The entry is there but holds no text. It must not raise an error nor stop the value
        // after it from being read.
        QTest::newRow("empty value gives an empty field")
            << elfFile(english({{u"CompanyName", u""}, {u"ProductName", u"Quorvane"}}))
            << expectFields({{ProductName, QStringLiteral("Quorvane")}});

        // The names differ from the field names in case alone: OriginalFilename with a small n
        // must still fill OriginalFileName.
        QTest::newRow("value names in other letter case")
            << elfFile(english({{u"OriginalFilename", u"Quorvane.exe"},
                                {u"COMPANYNAME", u"DRELLIN"},
                                {u"productname", u"Quorvane"}}))
            << expectFields({{CompanyName, QStringLiteral("DRELLIN")},
                             {OriginalFileName, QStringLiteral("Quorvane.exe")},
                             {ProductName, QStringLiteral("Quorvane")}});

        // The number 0x04e4 is the same as 0x04E4; what differs is the spelling of the key, so the
        // search for the table must ignore case.
        QTest::newRow("lower-case hexadecimal in the stored key")
            << elfFile(record({{0x0409, 0x04e4}}, {{u"040904e4", {{u"CompanyName", u"DRELLIN"}}}}))
            << expectFields({{CompanyName, QStringLiteral("DRELLIN")}});

        // 0x0C0A and 0xFDE9 must give 0C0AFDE9: hexadecimal letters in both halves and the leading
        // zero kept. A key made without padding would be C0AFDE9 and find nothing.
        QTest::newRow("key digits above 9")
            << elfFile(record({{0x0C0A, 0xFDE9}}, {{u"0C0AFDE9", {{u"ProductName", u"Quorvane"}}}}))
            << expectFields({{ProductName, QStringLiteral("Quorvane")}});

        QTest::newRow("values the file lacks stay empty")
            << elfFile(english({{u"ProductName", u"Quorvane"}}))
            << expectFields({{ProductName, QStringLiteral("Quorvane")}});

        // The pair asks for table 040904E4 and the file has just 040704B0. The reader must not
        // fall back to that other table, and it raises no error either: the fields stay empty.
        QTest::newRow("translation without its string table")
            << elfFile(record({{0x0409, 0x04E4}}, {{u"040704B0", {{u"CompanyName", u"DRELLIN"}}}}))
            << expectFields({});
    }

    void readsValuesOfTheFirstTranslation()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, expected);
        QCOMPARE(fields(ReadVersionData(fixture(content))), expected);
    }

    // A binary value counts its length in bytes: read as characters it would run past the block.
    void binaryTextAtTheEndOfTheBlockStaysInside()
    {
        // The eight letters are eight bytes, so four UTF-16 units. Taken as a count of characters,
        // the same length would mean sixteen bytes, eight of them beyond the end of the block.
        const testsupport::Bytes bytes =
            testsupport::versionElfImage(testsupport::blockEndingInBinaryCompanyName("ABCDEFGH")).build();
        const TEXEVersionData data = ReadVersionData(
            fixture(QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()))));
        // Two bytes make one little-endian unit: A is 0x41 and B is 0x42, which gives 0x4241, and
        // so on to 0x4847 for G and H.
        QCOMPARE(data.CompanyName, QString::fromUtf16(u"\u4241\u4443\u4645\u4847"));
    }

    void failsWithTheSystemError_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file at all
        QTest::addColumn<int>("code");

        // A well-formed ELF file whose one given section is not the version section, so the
        // outcome is "no data" and not a format error.
        testsupport::ElfImage plain;
        plain.sections = {{".text", testsupport::Bytes(16, 0x90)}};
        const testsupport::Bytes plainBytes = plain.build();
        QTest::newRow("file without version information")
            << QByteArray(reinterpret_cast<const char *>(plainBytes.data()), qsizetype(plainBytes.size()))
            << ENODATA;

        platform::VersionRecord noTranslations = english({{u"CompanyName", u"DRELLIN"}});
        // The string table stays in the file, but nothing says which translation to use. The
        // reader must report that instead of taking the table it can see.
        noTranslations.translations.reset();
        QTest::newRow("string tables but no translation table") << elfFile(noTranslations) << ENODATA;

        QTest::newRow("translation table without a pair") << elfFile(record({}, {})) << ENODATA;
        // The section is found but its 40 equal bytes do not parse. EINVAL keeps a damaged record
        // apart from an absent one, which gives ENODATA.
        QTest::newRow("malformed block") << elfWithSection(testsupport::Bytes(40, 0x41)) << EINVAL;
        QTest::newRow("unrelated text file") << QByteArray("Just some text.\n") << ENODATA;
        QTest::newRow("missing file") << QByteArray() << ENOENT;
    }

    void failsWithTheSystemError()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, code);
        const QString path = fixture(content);
        try {
            ReadVersionData(path);
            // Reached when nothing was thrown. An exception of another type is not caught below
            // and fails the test through Qt Test itself.
            QFAIL("no error raised");
        } catch (const platform::OsError &error) {
            // QCOMPARE needs the same type on both sides, hence the cast from the int column.
            QCOMPARE(error.code(), std::uint32_t(code));
            // The box that reports it names the code as well as the system's text for it.
            QCOMPARE(QString::fromStdString(error.what()),
                     QStringLiteral("System Error.  Code: %1.\n").arg(code) +
                         QString::fromStdString(platform::systemErrorMessage(std::uint32_t(code))));
        }
    }

    void fixedFileVersion_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file at all
        QTest::addColumn<QString>("expected");

        // Fills the neighbouring numbers with other values so that reading the wrong one shows:
        // the low half of the file version would come out as 7.8 and the product version as 9.9.
        const auto withVersion = [](std::uint32_t ms,
                                    std::uint32_t signature = platform::kFixedFileInfoSignature) {
            platform::VersionRecord versionRecord = english({{u"CompanyName", u"DRELLIN"}});
            versionRecord.fixed->fileVersionMS = ms;
            versionRecord.fixed->fileVersionLS = 0x00070008;
            versionRecord.fixed->productVersionMS = 0x00090009;
            versionRecord.fixed->signature = signature;
            return elfFile(versionRecord);
        };
        // The high 16 bits are the major number and the low 16 the minor: 0x0002 is 2 and 0x000A
        // is 10, so "2.10".
        QTest::newRow("major and minor in decimal") << withVersion(0x0002000A) << QStringLiteral("2.10");
        // 0x1234 is 4660 and 0xFFFE is 65534. Read as a signed number, the lower half would come
        // out as -2.
        QTest::newRow("largest numbers") << withVersion(0x1234FFFE) << QStringLiteral("4660.65534");
        // Zero is a version like any other and must not be taken for a missing one.
        QTest::newRow("zero") << withVersion(0) << QStringLiteral("0.0");
        QTest::newRow("wrong signature")
            << withVersion(0x00010006, 0x12345678) << QStringLiteral("65535.65535");

        // With the strings present but the fixed numbers gone, AppVersionText gives 65535.65535,
        // its answer whenever no version can be read; it does not turn to the FileVersion string.
        platform::VersionRecord noFixed = english({{u"CompanyName", u"DRELLIN"}});
        noFixed.fixed.reset();
        QTest::newRow("no fixed file info") << elfFile(noFixed) << QStringLiteral("65535.65535");
        QTest::newRow("unrelated text file") << QByteArray("text\n") << QStringLiteral("65535.65535");
        // Unlike ReadVersionData, which throws for a missing file, AppVersionText must return its
        // fallback text here.
        QTest::newRow("missing file") << QByteArray() << QStringLiteral("65535.65535");
    }

    void fixedFileVersion()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        QCOMPARE(AppVersionText(fixture(content)), expected);
    }
};

QTEST_GUILESS_MAIN(VersionInfoTest)
#include "versioninfo_test.moc"
