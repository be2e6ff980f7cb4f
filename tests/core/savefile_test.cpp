// Replacing a file whole: on a full disk, through links, and in shared folders where another user
// may have planted a link.
#include "core/savefile.h"
#include "support/fulldisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The unprivileged user that stands for "another user" (the tests run as the superuser).
constexpr uid_t OtherUser = 65534;

// A file that cannot be opened reads as the marker "<unreadable>", so a missing file is not
// mistaken for an empty one in a comparison.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Hidden names are listed so that a temporary file left beside the result shows up. QDir lists
// links that lead nowhere only with System, which the link loop in pathsThatNameNoFileFail needs.
// Sorting by name lets callers compare with a literal list.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The returned array is a temporary in the system calls below and lives to the end of the full
// expression: use constData() inside the call and do not keep the pointer.
QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

} // namespace

class SaveFileTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(geteuid() == 0, "links of another user need the superuser to make them"); }

    void replacesTheFileWhole_data()
    {
        QTest::addColumn<QByteArray>("before"); // empty: no file yet
        QTest::addColumn<int>("mode");          // the old file's permissions
        QTest::newRow("new file") << QByteArray() << 0;
        // Replaced, not overwritten in place: nothing of the longer old file remains.
        QTest::newRow("longer file") << QByteArray(9000, 'x') << 0644;
        // No one default mode gives both 0600 here and 0664 in the next row, so the pair passes
        // only if the old file's mode is carried over to the new one.
        QTest::newRow("file of the user only") << QByteArray("old") << 0600;
        QTest::newRow("file others may read") << QByteArray("old") << 0664;
    }
    void replacesTheFileWhole()
    {
        QFETCH(QByteArray, before);
        QFETCH(int, mode);
        QTemporaryDir folder;
        const QString path = folder.filePath(u"result.txt"_s);
        if (!before.isEmpty()) {
            writeBytes(path, before);
            QCOMPARE(::chmod(encoded(path).constData(), static_cast<mode_t>(mode)), 0);
        }
        // UTF-8 bytes and a CRLF must arrive unchanged. The literal is split because a hex escape
        // takes every hex digit that follows: \x9F directly before "e" would be read as one longer
        // escape.
        const QByteArray bytes = "Gr\xC3\xB6\xC3\x9F"
                                 "e: 2 GB\r\n";
        QString reason;
        QVERIFY2(saveWholeFile(path, bytes, &reason), qPrintable(reason));
        QCOMPARE(readAll(path), bytes);
        QCOMPARE(entries(folder.path()), QStringList{u"result.txt"_s});
        if (mode != 0) {
            struct stat facts
            {
            };
            QCOMPARE(::stat(encoded(path).constData(), &facts), 0);
            // The mask drops the file type bits: 0100644 & 07777 gives 0644.
            QCOMPARE(static_cast<int>(facts.st_mode & 07777), mode);
        }
    }

    void fullDiskKeepsTheOldFile_data()
    {
        QTest::addColumn<qint64>("free");
        QTest::newRow("no space left") << qint64(0);
        // Room for a small part of the new text: the write fails part of the way.
        QTest::newRow("one block left") << qint64(4096);
    }
    void fullDiskKeepsTheOldFile()
    {
        QFETCH(qint64, free);
        FullDisk disk;
        QVERIFY(disk.isValid());
        const QString path = disk.path() + u"/result.txt"_s;
        const QByteArray old = "earlier result\r\n";
        // The old file has to be written before the disk is filled, since afterwards there may be
        // no room for it.
        writeBytes(path, old);
        QVERIFY(disk.fill(free));

        QString reason;
        // 20000 bytes are nearly five times the 4096 of the larger row, so the save has to fail
        // there as well.
        QVERIFY(!saveWholeFile(path, QByteArray(20000, 'n'), &reason));
        // Either wording passes: the system's text for a full device speaks of space, the one for
        // a size limit says that the file is too large.
        QVERIFY2(reason.contains(u"space"_s) || reason.contains(u"too large"_s), qPrintable(reason));
        QCOMPARE(readAll(path), old);
        QCOMPARE(entries(disk.path()), QStringList{u"result.txt"_s});

        // With room again, the same save goes through.
        disk.empty();
        QVERIFY2(saveWholeFile(path, QByteArray(20000, 'n'), &reason), qPrintable(reason));
        QCOMPARE(readAll(path), QByteArray(20000, 'n'));
    }

    void linksInSharedFolders_data()
    {
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<bool>("folderOfOther"); // the folder belongs to the other user
        QTest::addColumn<bool>("linkOfOther");   // the link belongs to the other user
        QTest::addColumn<bool>("followed");
        QTest::newRow("own link in a shared folder") << 01777 << false << false << true;
        // The one refused row. It takes these conditions together: a folder that is sticky and
        // writable by all, and a link owned neither by the saving user nor by the folder's owner.
        // The three rows after it each change one condition, and the link is followed again.
        QTest::newRow("other user's link in a shared folder") << 01777 << false << true << false;
        QTest::newRow("link of the shared folder's owner") << 01777 << true << true << true;
        QTest::newRow("other user's link, folder not sticky") << 0777 << false << true << true;
        QTest::newRow("other user's link, sticky folder not writable by all")
            << 01775 << false << true << true;
    }
    void linksInSharedFolders()
    {
        QFETCH(int, folderMode);
        QFETCH(bool, folderOfOther);
        QFETCH(bool, linkOfOther);
        QFETCH(bool, followed);
        QTemporaryDir home;
        QTemporaryDir shared;
        const QString victim = home.filePath(u"important.txt"_s);
        writeBytes(victim, "the user's own text\n");
        const QString link = shared.filePath(u"result.txt"_s);
        QVERIFY(QFile::link(victim, link));
        QCOMPARE(::chmod(encoded(shared.path()).constData(), static_cast<mode_t>(folderMode)), 0);
        if (folderOfOther)
            QCOMPARE(::chown(encoded(shared.path()).constData(), OtherUser, OtherUser), 0);
        // lchown changes the owner of the link itself; chown would follow it and hand over the
        // victim file instead.
        if (linkOfOther)
            QCOMPARE(::lchown(encoded(link).constData(), OtherUser, OtherUser), 0);

        QString reason;
        QCOMPARE(saveWholeFile(link, "exported result\r\n", &reason), followed);
        QCOMPARE(readAll(victim),
                 followed ? QByteArray("exported result\r\n") : QByteArray("the user's own text\n"));
        // The exact text is compared, so that a save failing for another reason does not pass as
        // the refusal.
        if (!followed)
            QCOMPARE(reason,
                     u"It is a link that another user put into a shared folder; it is not followed."_s);
        // The link stays a link either way, and nothing is left beside either file.
        QCOMPARE(QFileInfo(link).symLinkTarget(), victim);
        QCOMPARE(entries(shared.path()), QStringList{u"result.txt"_s});
        QCOMPARE(entries(home.path()), QStringList{u"important.txt"_s});
    }

    // A link at a folder of the path is checked as one at the file's name: shared/notes is another
    // user's link to the victim's home, and saving shared/notes/notes.txt would replace ~/notes.txt.
    void folderLinksOnTheWay_data()
    {
        QTest::addColumn<bool>("linkOfOther");
        QTest::addColumn<bool>("deeper"); // the link is followed by one more folder
        QTest::addColumn<bool>("followed");
        QTest::newRow("other user's folder link in a shared folder") << true << false << false;
        QTest::newRow("other user's folder link, a folder further") << true << true << false;
        QTest::newRow("own folder link in a shared folder") << false << false << true;
    }
    void folderLinksOnTheWay()
    {
        QFETCH(bool, linkOfOther);
        QFETCH(bool, deeper);
        QFETCH(bool, followed);
        QTemporaryDir home;
        QTemporaryDir shared;
        QCOMPARE(::chmod(encoded(shared.path()).constData(), 01777), 0);
        const QString folder = deeper ? home.filePath(u"docs"_s) : home.path();
        QVERIFY(QDir().mkpath(folder));
        const QString victim = folder + u"/notes.txt"_s;
        writeBytes(victim, "the user's own notes\n");
        const QString link = shared.filePath(u"notes"_s);
        QVERIFY(QFile::link(home.path(), link));
        if (linkOfOther)
            QCOMPARE(::lchown(encoded(link).constData(), OtherUser, OtherUser), 0);
        const QString path = link + (deeper ? u"/docs/notes.txt"_s : u"/notes.txt"_s);

        QString reason;
        QCOMPARE(saveWholeFile(path, "exported result\r\n", &reason), followed);
        QCOMPARE(readAll(victim),
                 followed ? QByteArray("exported result\r\n") : QByteArray("the user's own notes\n"));
        if (!followed)
            QCOMPARE(reason,
                     u"It is a link that another user put into a shared folder; it is not followed."_s);
        QCOMPARE(trustedFileName(path).isEmpty(), !followed);
    }

    void linkChains_data()
    {
        QTest::addColumn<bool>("plantedLast"); // the last link belongs to the other user
        QTest::addColumn<bool>("targetExists");
        QTest::addColumn<bool>("saved");
        QTest::newRow("own links to a file") << false << true << true;
        // A link that points nowhere yet makes the file it names, as a save to that name would.
        QTest::newRow("own links to nowhere") << false << false << true;
        QTest::newRow("own link to a planted link") << true << true << false;
        // A refused save must not create the missing target either; the test checks that it is
        // still absent.
        QTest::newRow("own link to a planted link to nowhere") << true << false << false;
    }
    void linkChains()
    {
        QFETCH(bool, plantedLast);
        QFETCH(bool, targetExists);
        QFETCH(bool, saved);
        QTemporaryDir home;
        QTemporaryDir shared;
        QCOMPARE(::chmod(encoded(shared.path()).constData(), 01777), 0);
        const QString target = home.filePath(u"important.txt"_s);
        if (targetExists)
            writeBytes(target, "kept\n");
        // home/mine -> shared/theirs -> home/important.txt, the first link with a relative target.
        const QString last = shared.filePath(u"theirs"_s);
        QVERIFY(QFile::link(target, last));
        if (plantedLast)
            QCOMPARE(::lchown(encoded(last).constData(), OtherUser, OtherUser), 0);
        const QString first = home.filePath(u"mine"_s);
        // A relative target counts from the folder that holds the link, not from the current
        // directory: for home/mine it has the form ../shared/theirs. symlink stores this text as
        // given.
        QCOMPARE(::symlink(encoded(QDir(home.path()).relativeFilePath(last)).constData(),
                           encoded(first).constData()),
                 0);

        QString reason;
        QCOMPARE(saveWholeFile(first, "new\n", &reason), saved);
        if (saved)
            QCOMPARE(readAll(target), QByteArray("new\n"));
        else if (targetExists)
            QCOMPARE(readAll(target), QByteArray("kept\n"));
        else
            QVERIFY(!QFileInfo::exists(target));
        QVERIFY(QFileInfo(first).isSymLink());
        QVERIFY(QFileInfo(last).isSymLink());
    }

    void pathsThatNameNoFileFail()
    {
        QString reason;
        QVERIFY(!saveWholeFile(QString(), "text", &reason));
        QCOMPARE(reason, u"No file name was given."_s);
        QTemporaryDir folder;
        const QString a = folder.filePath(u"a"_s);
        const QString b = folder.filePath(u"b"_s);
        QVERIFY(QFile::link(b, a));
        // a points to b and b back to a, so following them never arrives at a file; the save has
        // to give up with a reason instead of looping.
        QVERIFY(QFile::link(a, b));
        QVERIFY(!saveWholeFile(a, "text", &reason));
        QCOMPARE(reason, u"Too many levels of symbolic links."_s);
        QCOMPARE(entries(folder.path()), (QStringList{u"a"_s, u"b"_s}));
    }
};

QTEST_GUILESS_MAIN(SaveFileTest)
#include "savefile_test.moc"
