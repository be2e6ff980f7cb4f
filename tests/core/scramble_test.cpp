/*
 * Checks the MD5 digest in upper-case hex and the reversible scrambling of texts. A text goes
 * through ScrambleText, which yields two hex digits for each UTF-8 byte, and back through
 * UnscrambleText, which answers malformed digits with an empty string. The round trip alone would
 * still pass if both directions changed together, so fixed strings pin the stored form as well.
 */
#include "core/scramble.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

class ScrambleTest : public QObject
{
    Q_OBJECT

private slots:
    void md5Hex_data();
    void md5Hex();
    void roundTrip_data();
    void roundTrip();
    void scrambledFormIsStable();
    void sharedPrefixGivesSharedDigits();
    void unscrambleOddInput_data();
    void unscrambleOddInput();
};

void ScrambleTest::md5Hex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("digest");
    QTest::newRow("empty") << QString() << u"D41D8CD98F00B204E9800998ECF8427E"_s;
    QTest::newRow("abc") << u"abc"_s << u"900150983CD24FB0D6963F7D28E17F72"_s;
    QTest::newRow("fox") << u"The quick brown fox jumps over the lazy dog"_s
                         << u"9E107D9D372BB6826BD81D3542A419D6"_s;
    // The settings store test expects this same digest as the file name for this title, so the two
    // literals have to stay equal.
    QTest::newRow("title") << u"Drellin - Quorvane"_s << u"ED1FF585EA983F46E15D89DD2EAA0710"_s;
    QTest::newRow("non-ASCII as ?") << u"Café - X"_s << u"767C9DE64AA8B3580E3A01D3E94CD76F"_s;
}

void ScrambleTest::md5Hex()
{
    QFETCH(QString, text);
    QFETCH(QString, digest);
    QCOMPARE(Md5Hex(text), digest);
}

void ScrambleTest::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("url") << u"https://quorvane.example.com/download/Quorvane-1.6.zip?a=1&b=2"_s;
    QTest::newRow("accents") << u"Ünïcödé €"_s;
    QTest::newRow("cjk and emoji") << u"漢字 \U0001F600 end"_s;
    QTest::newRow("control characters") << u"line\r\nnext\ttab"_s;
}

void ScrambleTest::roundTrip()
{
    QFETCH(QString, text);
    const QString scrambled = ScrambleText(text);
    // Two digits per byte, not per character: "€" is three bytes in UTF-8 and takes six digits.
    QCOMPARE(scrambled.size(), 2 * text.toUtf8().size());
    QVERIFY(QRegularExpression(u"^[0-9A-F]*$"_s).match(scrambled).hasMatch());
    QCOMPARE(UnscrambleText(scrambled), text);
    QCOMPARE(UnscrambleText(scrambled.toLower()), text);
}

void ScrambleTest::scrambledFormIsStable()
{
    // Download addresses stored by earlier versions must stay readable: the constants and the
    // chaining (state advanced with the scrambled byte) may never change.
    const QString url = u"https://quorvane.example.com/download/Quorvane-1.6.zip"_s;
    const QString stored =
        u"522732BC573C27F3FE3B8A194B76C5449D2941A6B56F3AAAA979173DE83E724B2FAEE41DBB5F811C98"
        "A2C7BAFB24AF718560469C9422"_s;
    QCOMPARE(ScrambleText(url), stored);
    QCOMPARE(UnscrambleText(stored), url);
    QCOMPARE(ScrambleText(u"Ünïcödé €"_s), u"F953EF12CC42DAE3745254008EF009"_s);
}

void ScrambleTest::sharedPrefixGivesSharedDigits()
{
    const QString first = ScrambleText(u"https://a.example/x"_s);
    const QString second = ScrambleText(u"https://a.example/yz"_s);
    const qsizetype shared = QByteArray("https://a.example/").size();
    QCOMPARE(first.left(2 * shared), second.left(2 * shared));
    QVERIFY(first.mid(2 * shared, 2) != second.mid(2 * shared, 2));
}

void ScrambleTest::unscrambleOddInput_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    const QString stored = ScrambleText(u"https://x.example/"_s);
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("single character") << u"A"_s << QString();
    QTest::newRow("trailing odd character ignored") << stored + u'7' << u"https://x.example/"_s;
    QTest::newRow("G1 pair") << u"G1"_s << QString();
    // left(6) keeps three good pairs and mid(8) skips the fourth, so "G1" stands exactly on a
    // pair. One bad pair empties the whole result, the good bytes before it included.
    QTest::newRow("non-hex pair inside") << stored.left(6) + u"G1"_s + stored.mid(8) << QString();
    // Overwrites the second digit of the third pair and keeps the length, so only the check of the
    // digits can reject it.
    QTest::newRow("blank inside a pair") << stored.left(5) + u' ' + stored.mid(6) << QString();
    // U+FB00 upper-cases to "FF" under full Unicode rules; it is still not a hex digit.
    QTest::newRow("ligature ff") << u"\uFB00\uFB00"_s << QString();
}

void ScrambleTest::unscrambleOddInput()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(UnscrambleText(input), expected);
}

QTEST_GUILESS_MAIN(ScrambleTest)
#include "scramble_test.moc"
