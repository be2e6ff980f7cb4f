// The share links: the page address, the query encoding and the two share pages' links.
#include "app/sharelinks.h"

#include <QTest>

// Pins the exact strings of the share links, with placeholder hosts passed in as arguments, so a
// changed character in an address fails here. The first three tests are table-driven: Qt Test runs
// each once per row of its _data partner, and the columns are fetched by name and type. The last
// test chains the functions: one page address goes into both links, and the sentence for X is
// built first and then encoded inside its link.
class ShareLinksTest : public QObject
{
    Q_OBJECT

private slots:
    void encoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("speed") << QStringLiteral("Max Speed: 2961.27 MB/s")
                               << QStringLiteral("Max+Speed%3A+2961.27+MB%2Fs");
        QTest::newRow("apostrophe") << QStringLiteral("I've") << QStringLiteral("I've");
        QTest::newRow("kept characters")
            << QStringLiteral("AZaz09!$'()*-._@") << QStringLiteral("AZaz09!$'()*-._@");
        // A literal plus must become %2B, since a bare plus stands for a blank. The tilde is
        // escaped too, so QUrl::toPercentEncoding with its defaults is no replacement: it keeps
        // the tilde and escapes characters of the row above, such as the apostrophe.
        QTest::newRow("reserved characters")
            << QStringLiteral("&=+?#%/:,;~\"") << QStringLiteral("%26%3D%2B%3F%23%25%2F%3A%2C%3B%7E%22");
        QTest::newRow("control characters") << QStringLiteral("a\r\nb\t") << QStringLiteral("a%0D%0Ab%09");
        QTest::newRow("non-ASCII letters")
            << QStringLiteral("Größe ÇŞ") << QStringLiteral("Gr%C3%B6%C3%9Fe+%C3%87%C5%9E");
        QTest::newRow("three UTF-8 bytes") << QStringLiteral("速€") << QStringLiteral("%E9%80%9F%E2%82%AC");
        // The emoji is two UTF-16 units in a QString; they must be joined to U+1F600 before the
        // UTF-8 bytes F0 9F 98 80 come out.
        QTest::newRow("emoji as one character") << QStringLiteral("a😀b") << QStringLiteral("a%F0%9F%98%80b");
        // An unpaired surrogate becomes U+FFFD, and the x after it must not be swallowed as its
        // other half.
        QTest::newRow("lone high surrogate") << QString(QChar(0xD83D)) + u'x' << QStringLiteral("%EF%BF%BDx");
        QTest::newRow("lone low surrogate at the end")
            << QStringLiteral("x") + QChar(0xDE00) << QStringLiteral("x%EF%BF%BD");
        QTest::newRow("leading U+FEFF") << QString(QChar(0xFEFF)) + u'x' << QStringLiteral("%EF%BB%BFx");
        QTest::newRow("empty") << QString() << QString();
    }
    void encoding()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(shareUrlEncode(text), expected);
    }

    void pageAddress_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one word") << QStringLiteral("Quorvane")
                                  << QStringLiteral("https://web.example/software/quorvane/");
        QTest::newRow("two words") << QStringLiteral("Quorvane Memory")
                                   << QStringLiteral("https://web.example/software/quorvane-memory/");
        // Blanks are not collapsed: the two between A and B give two hyphens.
        QTest::newRow("every blank") << QStringLiteral("A  B C")
                                     << QStringLiteral("https://web.example/software/a--b-c/");
    }
    void pageAddress()
    {
        QFETCH(QString, product);
        QFETCH(QString, expected);
        QCOMPARE(programPageAddress(product, QStringLiteral("web.example")), expected);
    }

    void xText_data()
    {
        QTest::addColumn<QString>("bandwidth");
        QTest::addColumn<QString>("expected");
        const QString start =
            QStringLiteral("I've just run a RAM test on my computer. Max Speed: 2961.27 MB/s");
        // "Not tested" drops the bandwidth part altogether, while the next row's status text is
        // passed on like a figure.
        QTest::newRow("before any assessment") << QStringLiteral("Not tested") << start;
        QTest::newRow("without rights") << QStringLiteral("Requires admin rights")
                                        << start + QStringLiteral(" Bandwidth: Requires admin rights");
        QTest::newRow("figure") << QStringLiteral("20474.59 MB/s")
                                << start + QStringLiteral(" Bandwidth: 20474.59 MB/s");
    }
    void xText()
    {
        QFETCH(QString, bandwidth);
        QFETCH(QString, expected);
        QCOMPARE(xShareText(QStringLiteral("2961.27 MB/s"), bandwidth), expected);
    }

    void linksForATwoWordProduct()
    {
        const QString page =
            programPageAddress(QStringLiteral("Quorvane Memory"), QStringLiteral("web.example:8443"));
        const QString encodedPage =
            QStringLiteral("https%3A%2F%2Fweb.example%3A8443%2Fsoftware%2Fquorvane-memory%2F");
        QCOMPARE(facebookShareLink(page, QStringLiteral("fb.example")),
                 QStringLiteral("https://fb.example/sharer.php?u=") + encodedPage);
        // The sentence goes in unencoded; encoding it beforehand would turn %3A into %253A.
        QCOMPARE(
            xShareLink(page,
                       xShareText(QStringLiteral("2961.27 MB/s"), QStringLiteral("Requires admin rights")),
                       QStringLiteral("x.example")),
            QStringLiteral("https://x.example/share/?url=") + encodedPage +
                QStringLiteral("&text=I've+just+run+a+RAM+test+on+my+computer.+Max+Speed%3A+2961.27+MB%2Fs"
                               "+Bandwidth%3A+Requires+admin+rights&via=drellin"));
    }
};

QTEST_MAIN(ShareLinksTest)
#include "sharelinks_test.moc"
