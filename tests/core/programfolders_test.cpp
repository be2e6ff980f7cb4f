#include "core/programfolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Where the program finds Languages/ and license.txt: beside itself in a build folder, in the
// prefix's data folder when installed, and beside itself when neither has them.
class ProgramFoldersTest : public QObject
{
    Q_OBJECT

private slots:
    void dataFolder_data();
    void dataFolder();
    void installedProgramFolder();
};

void ProgramFoldersTest::dataFolder_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("expected");
    const QString program = u"prefix/libexec/quorvane"_s;
    const QString installed =
        QDir::cleanPath(program + u'/' + QStringLiteral(QUORVANE_INSTALLED_DATA_FROM_PROGRAM));
    QTest::newRow("a build folder") << QStringList{program + u"/Languages/German.lang.txt"_s} << program;
    QTest::newRow("only the licence beside") << QStringList{program + u"/license.txt"_s} << program;
    QTest::newRow("installed under a prefix")
        << QStringList{installed + u"/Languages/German.lang.txt"_s, installed + u"/license.txt"_s}
        << installed;
    QTest::newRow("beside wins over installed")
        << QStringList{program + u"/license.txt"_s, installed + u"/license.txt"_s} << program;
    QTest::newRow("neither") << QStringList{} << program;
}

void ProgramFoldersTest::dataFolder()
{
    QFETCH(QStringList, files);
    QFETCH(QString, expected);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QDir base(root.path());
    QVERIFY(base.mkpath(u"prefix/libexec/quorvane"_s));
    for (const QString &file : std::as_const(files)) {
        QVERIFY(base.mkpath(QFileInfo(base.filePath(file)).path()));
        QFile made(base.filePath(file));
        QVERIFY(made.open(QIODevice::WriteOnly));
    }
    QCOMPARE(programDataFolder(base.filePath(u"prefix/libexec/quorvane/quorvane"_s)),
             base.filePath(expected));
}

void ProgramFoldersTest::installedProgramFolder()
{
    const QString installed = QStringLiteral(QUORVANE_INSTALLED_PROGRAM_DIR);
    QVERIFY(isInstalledProgramFolder(installed));
    QVERIFY(isInstalledProgramFolder(installed + u"/"_s));
    QVERIFY(isInstalledProgramFolder(installed + u"/../quorvane"_s));
    QVERIFY(!isInstalledProgramFolder(qEnvironmentVariable("QUORVANE_PROGRAM_DIR")));
    QVERIFY(!isInstalledProgramFolder(installed + u"-copy"_s));
}

QTEST_GUILESS_MAIN(ProgramFoldersTest)
#include "programfolders_test.moc"
