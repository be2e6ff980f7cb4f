// Finding the bandwidth in the assessment's output, decoding console output, and running real
// commands into a text control.
#include "assessment/assessment.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Pieces = QList<QByteArray>;

namespace {

// Six lines of an assessment in another language: no key, the figure after two blanks of the sixth.
QStringList foreignRun(const QString &figure)
{
    // The index matters more than the words: the figure sits at index 5, the sixth line. Three
    // blanks precede it, so after the first two one is left over, which the expected results show
    // trimmed away.
    return {QStringLiteral("Bewertung"),        QStringLiteral("> Schritt 1"),
            QStringLiteral("> Schritt 2"),      QStringLiteral("> Schritt 3"),
            QStringLiteral("> Schritt 4"),      QStringLiteral("> Speicherleistung   ") + figure,
            QStringLiteral("> Laufzeit 1.00 s")};
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data first fills the table
// for the slot of the same name, which then runs once per row, so column names and types must
// match the QFETCH lines there.
class AssessmentTest : public QObject
{
    Q_OBJECT

private slots:
    void bandwidthIsFoundInTheOutput_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("bandwidth");
        const QString figure = QStringLiteral("20474.59 MB/s");
        QTest::newRow("key with capitals and many blanks")
            << QStringList{QStringLiteral("Assessment"),
                           QStringLiteral("> Memory Performance                 20474.59 MB/s")}
            << figure;
        // The input says "mb/s" and the result "MB/s": the unit comes back in its usual capitals
        // whatever the tool printed.
        QTest::newRow("lower-case figure with its unit")
            << QStringList{QStringLiteral("> memory performance 20474.59 mb/s")} << figure;
        // Text after the figure is kept but lower-cased, "Peak" to "peak"; only the unit is put
        // back in capitals.
        QTest::newRow("figure lower-cased except the unit")
            << QStringList{QStringLiteral("> MEMORY PERFORMANCE   20474.59 MB/S Peak")}
            << QStringLiteral("20474.59 MB/s peak");
        QTest::newRow("blanks and control characters trimmed")
            << QStringList{QStringLiteral("  > Memory Performance \t 20474.59 MB/s \r")} << figure;
        QTest::newRow("key in the middle of a line")
            << QStringList{QStringLiteral("step 3 > Memory Performance 1.00 MB/s")}
            << QStringLiteral("1.00 MB/s");
        QTest::newRow("last line with the key wins")
            << QStringList{QStringLiteral("> Memory Performance 100.00 MB/s"), QStringLiteral("other"),
                           QStringLiteral("> Memory Performance 200.00 MB/s"),
                           QStringLiteral("> Run time 1 s")}
            << QStringLiteral("200.00 MB/s");
        QTest::newRow("no key: the sixth line after its first two blanks")
            << foreignRun(QStringLiteral("18000.50 MB/s")) << QStringLiteral("18000.50 MB/s");
        // The sixth line exists but has single blanks only, so there is nowhere to cut and the
        // result is empty rather than a guess such as "1 MB/s".
        QTest::newRow("no key, sixth line without two blanks")
            << QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                           QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("> Speicher 1 MB/s")}
            << QString();
        // Two blanks stand in the fifth line here. The fallback goes by position, so that line
        // must not be taken in place of the missing sixth.
        QTest::newRow("no key, only five lines")
            << QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                           QStringLiteral("4  5 MB/s")}
            << QString();
        // mid(1) drops the heading and the key line takes its place, so the foreign figure stays
        // at index 5. An empty find under the key must not end the search.
        QTest::newRow("key with nothing after it falls back to the sixth line")
            << (QStringList{QStringLiteral("> Memory Performance   ")} +
                foreignRun(QStringLiteral("7 MB/s")).mid(1))
            << QStringLiteral("7 MB/s");
        // The parentheses add the key line to the list itself; without them it would be streamed
        // into the row as the next column.
        QTest::newRow("key anywhere wins over the sixth line")
            << (foreignRun(QStringLiteral("1 MB/s")) << QStringLiteral("> Memory Performance 2.00 MB/s"))
            << QStringLiteral("2.00 MB/s");
        QTest::newRow("two runs with the key: the second decides")
            << (QStringList{QStringLiteral("> Memory Performance 100.00 MB/s")}
                << QStringLiteral("> Memory Performance 300.00 MB/s"))
            << QStringLiteral("300.00 MB/s");
        // Each run has seven lines, so the figures stand at indexes 5 and 12. Without a key only
        // index 5 counts, unlike the keyed rows, where the last one wins.
        QTest::newRow("two runs without the key: the first run's sixth line")
            << (foreignRun(QStringLiteral("111 MB/s")) + foreignRun(QStringLiteral("222 MB/s")))
            << QStringLiteral("111 MB/s");
        // QCOMPARE treats a null and an empty QString as equal, so these rows ask for no text, not
        // for a null string.
        QTest::newRow("nothing") << QStringList{} << QString();
    }
    void bandwidthIsFoundInTheOutput()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, bandwidth);
        QCOMPARE(bandwidthFromOutput(lines), bandwidth);
    }

    void controlLinesAsTheControlCountsThem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        // A final line break ends the last line and does not begin an empty one.
        QTest::newRow("final line break")
            << QStringLiteral("a\nb\n") << QStringList{QStringLiteral("a"), QStringLiteral("b")};
        QTest::newRow("no final line break")
            << QStringLiteral("a\nb") << QStringList{QStringLiteral("a"), QStringLiteral("b")};
        // Empty lines inside must be kept: dropping one would shift the later lines, and the
        // fallback finds the bandwidth by line number.
        QTest::newRow("empty line inside")
            << QStringLiteral("a\n\nb") << QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")};
        QTest::newRow("empty") << QString() << QStringList{};
    }
    void controlLinesAsTheControlCountsThem()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(controlLines(text), lines);
    }

    void consoleOutputIsDecodedAcrossPieces_data()
    {
        QTest::addColumn<Pieces>("pieces");
        QTest::addColumn<QString>("text");
        QTest::newRow("pieces joined") << Pieces{"abc", "def"} << QStringLiteral("abcdef");
        QTest::newRow("CR LF inside a piece") << Pieces{"a\r\nb\r\n"} << QStringLiteral("a\nb\n");
        // A CR at the end of a piece cannot be passed on yet, as the next piece may begin with LF.
        // The row after this one shows it released when something else follows.
        QTest::newRow("CR LF split between pieces") << Pieces{"a\r", "\nb"} << QStringLiteral("a\nb");
        QTest::newRow("lone CR kept") << Pieces{"a\r", "b"} << QStringLiteral("a\rb");
        // The first piece ends in c3, the lead byte of a two-byte character that bc completes.
        // Decoding each piece by itself would give replacement characters.
        QTest::newRow("character split between pieces")
            << Pieces{"gr\xc3", "\xbc\xc3\x9f"} << QString::fromUtf8("gr\xc3\xbc\xc3\x9f");
        // The length 5 is given because the literal would otherwise end at its zero byte. "cd" is
        // lost, but the next piece is decoded as usual.
        QTest::newRow("zero byte ends its piece")
            << Pieces{QByteArray("ab\0cd", 5), "ef"} << QStringLiteral("abef");
        // What decoding the whole output at once gives, wherever the pipe cut it.
        QTest::newRow("byte after an invalid sequence split between pieces") << Pieces{"a\xE2\x82", "b"}
                                                                             << QString::fromUtf8("a\xE2\x82"
                                                                                                  "b");
        // The x is no continuation byte, so the sequence begun by f0 turns out broken only in the
        // third piece, and the x itself must survive.
        QTest::newRow("invalid sequence split three ways")
            << Pieces{"\xF0", "\x9F", "\x98x"} << QString::fromUtf8("\xF0\x9F\x98x");
        QTest::newRow("cut character at the end of the output")
            << Pieces{"ok\xC3"} << QString::fromUtf8("ok\xC3");
        QTest::newRow("CR at the end of the output") << Pieces{"ok\r"} << QStringLiteral("ok\r");
        // A U+FEFF is a character wherever it stands but at the very start of the output, where it
        // is a byte-order mark, however the reads cut it.
        QTest::newRow("U+FEFF starting a read after a cut")
            << Pieces{QByteArray::fromHex("51517520656c733a01"), QByteArray::fromHex("efbbbf760a")}
            << QStringLiteral("QQu els:") + QChar(1) + QChar(0xFEFF) + QStringLiteral("v\n");
        QTest::newRow("U+FEFF cut across two reads")
            << Pieces{"a\xef", "\xbb\xbf"} << QStringLiteral("a") + QChar(0xFEFF);
        QTest::newRow("byte-order mark starting the output")
            << Pieces{"\xef\xbb\xbfok"} << QStringLiteral("ok");
        // The first two pieces yield no text by themselves. The same three bytes at the end come
        // after "ok" and are therefore kept as a character.
        QTest::newRow("byte-order mark cut across the first reads")
            << Pieces{"\xef", "\xbb", "\xbfok\xef\xbb\xbf"} << QStringLiteral("ok") + QChar(0xFEFF);
        QTest::newRow("U+FEFF after the mark")
            << Pieces{"\xef\xbb\xbf\xef\xbb\xbf"} << QString(QChar(0xFEFF));
    }
    void consoleOutputIsDecodedAcrossPieces()
    {
        QFETCH(Pieces, pieces);
        QFETCH(QString, text);
        // The decoder carries held-back bytes and its place in the output from one call to the
        // next, so every row needs a fresh one.
        ConsoleTextDecoder decoder;
        QString decoded;
        for (const QByteArray &piece : pieces)
            decoded += decoder.decode(piece.constData(), static_cast<std::size_t>(piece.size()));
        // Without this call, whatever is still held back, such as the CR in "ok\r" or a cut
        // character, would be missing from the text.
        decoded += decoder.finish();
        QCOMPARE(decoded, text);
    }

    void realCommandsAreAppendedToTheControl_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("appended");
        QTest::addColumn<int>("minimumPieces");
        // 1000 characters in at least 4 changes of the control: an average of 250 or fewer for
        // each change.
        QTest::newRow("output in pieces")
            << QStringLiteral("head -c 1000 /dev/zero | tr '\\0' x") << QString(1000, u'x') << 4;
        // The lines must keep the order in which they were written, which two separately read
        // streams would not guarantee.
        QTest::newRow("standard error merged")
            << QStringLiteral("echo out; echo err >&2; echo end") << QStringLiteral("out\nerr\nend\n") << 1;
        // The shell exits at once while its background child writes 0.3 s later. Reading must go
        // on until the output is closed, not just until the shell ends.
        QTest::newRow("child still writing after the shell ended")
            << QStringLiteral("(sleep 0.3; echo late) & echo early") << QStringLiteral("early\nlate\n") << 1;
        // The doubled backslashes leave the octal escapes to the shell's printf, which writes the
        // bytes c3 bc c3 9f.
        QTest::newRow("locale's encoding") << QStringLiteral("printf 'gr\\303\\274\\303\\237\\n'")
                                           << QString::fromUtf8("gr\xc3\xbc\xc3\x9f\n") << 1;
        // 10 MiB on one line, then the figure: the line is kept to its bound, and the run takes no
        // longer than the tool's own (each piece laid out a line of 10 MiB again).
        QTest::newRow("one line without end")
            << QStringLiteral(
                   "head -c 10485760 /dev/zero | tr '\\0' x; printf '\\n> Memory Performance  9.5 MB/s\\n'")
            << QString(ConsoleLineMaxLength, u'x') + QStringLiteral("\n> Memory Performance  9.5 MB/s\n")
            << 4;
    }
    void realCommandsAreAppendedToTheControl()
    {
        QFETCH(QString, command);
        QFETCH(QString, appended);
        QFETCH(int, minimumPieces);
        QPlainTextEdit memo;
        memo.setPlainText(QStringLiteral("before\n"));
        // Created after setPlainText so that the change made by the test itself is not counted.
        QSignalSpy changes(&memo, &QPlainTextEdit::textChanged);
        // The text is compared straight after this call, with no waiting in between, so the call
        // may return only when the whole output is in the control.
        QVERIFY(RunConsoleCommand(command, QDir::tempPath(), &memo));
        QCOMPARE(memo.toPlainText(), QStringLiteral("before\n") + appended);
        // Appended as the pieces arrive, not once at the end.
        QVERIFY2(changes.size() >= minimumPieces, qPrintable(QString::number(changes.size())));
    }

    void commandRunsInTheGivenFolder()
    {
        QTemporaryDir folder;
        QPlainTextEdit memo;
        // The folder is passed with a trailing slash. pwd -P prints the path with symbolic links
        // resolved, hence canonicalPath below: a temporary folder reached through a link would
        // otherwise differ.
        QVERIFY(RunConsoleCommand(QStringLiteral("pwd -P"), folder.path() + u'/', &memo));
        QCOMPARE(memo.toPlainText(), QDir(folder.path()).canonicalPath() + u'\n');
    }

    void commandThatCannotStartAppendsNothing()
    {
        QPlainTextEdit memo;
        // There is no line break at the end, so even a lone one added by the failed run would show
        // in the comparison.
        memo.setPlainText(QStringLiteral("earlier run"));
        // The command itself is valid; only the missing folder keeps it from starting.
        QVERIFY(
            !RunConsoleCommand(QStringLiteral("echo never"), QStringLiteral("/nonexistent/quorvane"), &memo));
        QCOMPARE(memo.toPlainText(), QStringLiteral("earlier run"));
    }
};

// The tests create a QPlainTextEdit, which needs the application object this macro sets up. The
// moc file is included below because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(AssessmentTest)
#include "assessment_test.moc"
