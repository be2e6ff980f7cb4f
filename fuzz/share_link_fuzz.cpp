// The share links: the encoded text holds only characters a query value may hold, decodes back to
// the text (a lone surrogate as U+FFFD), and the links carry it between their fixed parts.
#include "app/sharelinks.h"
#include "fuzzcheck.h"

namespace {

QString withoutLoneSurrogates(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
        } else {
            out += c.isSurrogate() ? QChar(QChar::ReplacementCharacter) : c;
        }
    }
    return out;
}

bool isQueryCharacter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           QStringView(u"!$'()*-._@~+%").contains(c);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = fuzz::utf16(data, size);
    const QString encoded = shareUrlEncode(text);
    for (const QChar c : encoded)
        FUZZ_CHECK(isQueryCharacter(c));
    QByteArray wire = encoded.toLatin1();
    wire.replace('+', ' ');
    // The page that receives the link gets the text's UTF-8 bytes. (Compared as bytes: the text
    // QUrl::fromPercentEncoding makes of them drops a leading U+FEFF, which the link does carry.)
    FUZZ_CHECK(QByteArray::fromPercentEncoding(wire) == withoutLoneSurrogates(text).toUtf8());

    const QString page =
        programPageAddress(QStringLiteral("Quorvane"), QStringLiteral("quorvane.example.com"));
    const QString x = xShareLink(page, text, QStringLiteral("x.com"));
    FUZZ_CHECK(x.startsWith(QStringLiteral("https://x.com/share/?url=") + shareUrlEncode(page) +
                            QStringLiteral("&text=")));
    FUZZ_CHECK(x.endsWith(encoded + QStringLiteral("&via=drellin")));
    const QString facebook = facebookShareLink(text, QStringLiteral("www.facebook.com"));
    FUZZ_CHECK(facebook == QStringLiteral("https://www.facebook.com/sharer.php?u=") + encoded);
    return 0;
}
