// The multi-line box with a length limit, as the user types and pastes into it.
#include "web/memoedit.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

using namespace Qt::StringLiterals;

// Text reaches the box by key events, by the clipboard or by setPlainText(), and is read back as
// lines() and textLength(). A line break counts as two characters in that length and towards the
// limit.
class MemoEditTest : public QObject
{
    Q_OBJECT

private slots:
    void linesAreTheUsersOwn()
    {
        // Wrapping shows more lines than the user typed; only the user's breaks count, Shift+Enter's
        // included, and a no-break space stays one.
        MemoEdit memo;
        // A width of 80 pixels is far too narrow for the first line, so the box has to wrap it.
        memo.resize(80, 200);
        memo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&memo));
        QTest::keyClicks(&memo, u"a long first line that certainly wraps\u00a0here"_s);
        QTest::keyClick(&memo, Qt::Key_Return);
        QTest::keyClicks(&memo, u"two"_s);
        // In Qt's text editors Shift+Enter puts a line separator into the same paragraph, so
        // counting paragraphs alone would give "two" and "three" as one line.
        QTest::keyClick(&memo, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(&memo, u"three"_s);
        QCOMPARE(memo.lines(),
                 (QStringList{u"a long first line that certainly wraps\u00a0here"_s, u"two"_s, u"three"_s}));
        // The three lines have 43, 3 and 5 characters and the two breaks count two each, 55
        // together. Breaks made by wrapping add nothing.
        QCOMPARE(memo.textLength(), 43 + 2 + 3 + 2 + 5);
    }

    void pasteKeepsWhatFits_data()
    {
        // Into a box of 10 characters.
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("cursorAt");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("fits") << u"abc"_s << 3 << u"defg"_s << QStringList{u"abcdefg"_s};
        QTest::newRow("cut at the limit")
            << u"abc"_s << 3 << u"defghijklmn"_s << QStringList{u"abcdefghij"_s};
        // Four characters are there, so six of the nine pasted fit: "123456" goes in after "ab",
        // and "cd" is kept.
        QTest::newRow("cut in the middle keeps the end of the text")
            << u"abcd"_s << 2 << u"123456789"_s << QStringList{u"ab123456cd"_s};
        // "abc", CR LF, "defg" is 9; a second break would make 11.
        QTest::newRow("a line break counts two")
            << u"abc"_s << 3 << u"\ndefg\nh"_s << QStringList{u"abc"_s, u"defg"_s};
        // 2 + 2 + 2 + 2 + 2 is exactly 10, so the text fits whole.
        QTest::newRow("CR LF pasted is one break")
            << QString() << 0 << u"ab\r\ncd\r\nef"_s << QStringList{u"ab"_s, u"cd"_s, u"ef"_s};
        // One place is free, but the character needs two UTF-16 units, so it is left out whole.
        QTest::newRow("no half of a surrogate pair")
            << u"abcdefghi"_s << 9 << u"\U0001F600"_s << QStringList{u"abcdefghi"_s};
        QTest::newRow("full box takes nothing")
            << u"abcdefghij"_s << 10 << u"x"_s << QStringList{u"abcdefghij"_s};
    }
    void pasteKeepsWhatFits()
    {
        QFETCH(QString, before);
        QFETCH(int, cursorAt);
        QFETCH(QString, pasted);
        QFETCH(QStringList, lines);
        MemoEdit memo;
        memo.setMaxLength(10);
        memo.setPlainText(before);
        // textCursor() returns a copy, so moving it has no effect until setTextCursor() hands it
        // back.
        QTextCursor cursor = memo.textCursor();
        cursor.setPosition(cursorAt);
        memo.setTextCursor(cursor);
        QApplication::clipboard()->setText(pasted);
        memo.paste();
        QCOMPARE(memo.lines(), lines);
        QVERIFY(memo.textLength() <= 10);
    }

    void typingStopsAtTheLimit()
    {
        MemoEdit memo;
        memo.setMaxLength(5);
        memo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&memo));
        QTest::keyClicks(&memo, u"abc"_s);
        QTest::keyClick(&memo, Qt::Key_Return); // 3 + 2: full
        QTest::keyClicks(&memo, u"de"_s);
        // The break filled the box, so "d" and "e" are dropped. The empty second line shows that
        // the break itself went in.
        QCOMPARE(memo.lines(), (QStringList{u"abc"_s, QString()}));
        // Room made by deleting can be filled again.
        QTest::keyClick(&memo, Qt::Key_Backspace);
        // Backspace removed the break and gave back both its places: "x" and "y" fit, "z" does
        // not.
        QTest::keyClicks(&memo, u"xyz"_s);
        QCOMPARE(memo.lines(), QStringList{u"abcxy"_s});
    }

    // A lower limit cuts the present text at once, from its end, and does not wait for the next
    // edit.
    void limitSetOnALongerText()
    {
        MemoEdit memo;
        memo.setPlainText(u"0123456789"_s);
        memo.setMaxLength(4);
        QCOMPARE(memo.lines(), QStringList{u"0123"_s});
    }
};

// Widgets and the clipboard need a QApplication, which this macro creates.
QTEST_MAIN(MemoEditTest)
#include "memoedit_test.moc"
