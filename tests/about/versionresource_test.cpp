// The one version record of cmake/Version.cmake reaches both builds: the resource script generated
// for Windows and the block inside the program's own file hold the same values.
#include "about/versioninfo.h"
#include "support/builtprogram.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QtTest>

namespace {

// The set(NAME value) lines of cmake/Version.cmake.
QMap<QString, QString> versionDefinition()
{
    // The test run must set QUORVANE_SOURCE_DIR. Unset, it reads as empty, and the path becomes
    // /cmake/Version.cmake at the root.
    QFile file(qEnvironmentVariable("QUORVANE_SOURCE_DIR") + QStringLiteral("/cmake/Version.cmake"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read cmake/Version.cmake");
    const QString text = QString::fromUtf8(file.readAll());
    // Group 1 is the name, group 2 a quoted value without its quotes, group 3 a bare word, so
    // set(QUORVANE_VERSION_MAJOR 1) gives the name and "1" from group 3. The multiline option lets
    // ^ match at the start of each line. The raw string needs its own delimiter because the
    // pattern contains a parenthesis followed by a quote.
    static const QRegularExpression line(
        QStringLiteral(R"re(^\s*set\((QUORVANE_\w+)\s+(?:"([^"]*)"|([^\s)]+))\s*\))re"),
        QRegularExpression::MultilineOption);
    QMap<QString, QString> values;
    // One of the two value groups takes part in a match, never both. A name set twice keeps its
    // last value, as insert() replaces the earlier one.
    for (const QRegularExpressionMatch &match : line.globalMatch(text))
        values.insert(match.captured(1), match.hasCaptured(2) ? match.captured(2) : match.captured(3));
    return values;
}

QString resourceScript()
{
    // The build writes it beside the program's folder, into generated/.
    QFile file(qEnvironmentVariable("QUORVANE_PROGRAM_DIR") + QStringLiteral("/../generated/quorvane.rc"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read generated/quorvane.rc");
    return QString::fromUtf8(file.readAll());
}

QString programFile()
{
    return builtProgram();
}

// A resource-script string literal, quotes doubled.
QString rcString(QString text)
{
    // `text` is a copy because replace() changes it in place. For example, 5" disk becomes "5""
    // disk".
    return QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

} // namespace

// initTestCase() loads the definition, the script and the program's record once. Qt Test runs it
// before the _data slots, so stringValues_data() can build its rows from the filled members.
class VersionResourceTest : public QObject
{
    Q_OBJECT

private:
    QMap<QString, QString> m_definition;
    QString m_script;
    TEXEVersionData m_program;

    // A name that is not defined gives an empty string and no error, so the callers have to check
    // for it.
    QString defined(const char *name) const { return m_definition.value(QString::fromLatin1(name)); }
    QString dottedVersion() const
    {
        // Four parts joined with dots, such as 1.6.0.0. The resource script's numeric lines use
        // the same text with commas.
        return QStringList{defined("QUORVANE_VERSION_MAJOR"), defined("QUORVANE_VERSION_MINOR"),
                           defined("QUORVANE_VERSION_PATCH"), defined("QUORVANE_VERSION_BUILD")}
            .join(QLatin1Char('.'));
    }

private slots:
    void initTestCase()
    {
        m_definition = versionDefinition();
        // Shows that the pattern matched something; otherwise a change in the way Version.cmake is
        // written would appear later as many empty values.
        QVERIFY(m_definition.contains(QStringLiteral("QUORVANE_COMPANY_NAME")));
        m_script = resourceScript();
        m_program = ReadVersionData(programFile());
    }

    void stringValues_data()
    {
        QTest::addColumn<QString>("valueName");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("programValue");

        // A row joins the name used in the script, the value the definition asks for and the value
        // read from the program. FileVersion and ProductVersion both expect the full four-part
        // version.
        const struct
        {
            const char *valueName;
            QString expected;
            QString programValue;
        } rows[] = {
            {"CompanyName", defined("QUORVANE_COMPANY_NAME"), m_program.CompanyName},
            {"FileDescription", defined("QUORVANE_FILE_DESCRIPTION"), m_program.FileDescription},
            {"FileVersion", dottedVersion(), m_program.FileVersion},
            {"InternalName", defined("QUORVANE_INTERNAL_NAME"), m_program.InternalName},
            {"LegalCopyright", defined("QUORVANE_LEGAL_COPYRIGHT"), m_program.LegalCopyright},
            {"OriginalFilename", defined("QUORVANE_ORIGINAL_FILENAME"), m_program.OriginalFileName},
            {"ProductName", defined("QUORVANE_PRODUCT_NAME"), m_program.ProductName},
            {"ProductVersion", dottedVersion(), m_program.ProductVersion},
        };
        for (const auto &row : rows)
            QTest::newRow(row.valueName)
                << QString::fromLatin1(row.valueName) << row.expected << row.programValue;
    }

    void stringValues()
    {
        QFETCH(QString, valueName);
        QFETCH(QString, expected);
        QFETCH(QString, programValue);
        // Without this check a name missing from the definition would pass wherever the script and
        // the program are empty as well.
        QVERIFY(!expected.isEmpty());
        const QString line =
            QStringLiteral("VALUE ") + rcString(valueName) + QStringLiteral(", ") + rcString(expected);
        // The search is for the whole text, such as VALUE "ProductName", "Quorvane", wherever it
        // stands in the script, so indentation does not matter.
        QVERIFY2(m_script.contains(line), qPrintable(line));
        QCOMPARE(programValue, expected);
    }

    void numbersAndTranslation()
    {
        const QString commas = dottedVersion().replace(QLatin1Char('.'), QLatin1Char(','));
        // The line breaks on both sides pin the statement to a line of its own, so 1,6,0,0 is not
        // found inside a longer number such as 1,6,0,01.
        QVERIFY(m_script.contains(QStringLiteral("\nFILEVERSION ") + commas + QLatin1Char('\n')));
        QVERIFY(m_script.contains(QStringLiteral("\nPRODUCTVERSION ") + commas + QLatin1Char('\n')));

        bool ok = false;
        // Base 0 takes the base from the prefix, so 0x0409 and 1033 both give 1033. A failed
        // conversion returns 0, hence the check of `ok`.
        const uint language = defined("QUORVANE_VERSION_LANGUAGE").toUInt(&ok, 0);
        QVERIFY(ok);
        const uint codePage = defined("QUORVANE_VERSION_CODEPAGE").toUInt(&ok, 0);
        QVERIFY(ok);
        // The block name and the Translation value must come from the same two numbers: a reader
        // builds the name of the string table from the pair. 0x0409 and 0x04E4 give 040904E4.
        QVERIFY(m_script.contains(QString::asprintf("BLOCK \"%04X%04X\"", language, codePage)));
        QVERIFY(m_script.contains(
            QString::asprintf("VALUE \"Translation\", 0x%04X, 0x%04X", language, codePage)));

        quint16 major = 0;
        quint16 minor = 0;
        // Checks the record's binary numbers, which are stored apart from the strings compared in
        // stringValues(). The call fills both references and tells by its result whether they are
        // valid.
        QVERIFY(ReadFixedFileVersion(programFile(), major, minor));
        QCOMPARE(QString::number(major), defined("QUORVANE_VERSION_MAJOR"));
        QCOMPARE(QString::number(minor), defined("QUORVANE_VERSION_MINOR"));
    }
};

QTEST_GUILESS_MAIN(VersionResourceTest)
#include "versionresource_test.moc"
