#include "app/sharelinks.h"

#include "app/exporttext.h"

namespace {

bool isKept(char16_t c)
{
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
        return true;
    switch (c) {
    case u'!':
    case u'$':
    case u'\'':
    case u'(':
    case u')':
    case u'*':
    case u'-':
    case u'.':
    case u'_':
    case u'@':
        return true;
    default:
        return false;
    }
}

void appendPercent(QString &out, unsigned byte)
{
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    out += u'%';
    out += QChar(digits[(byte >> 4) & 0xF]);
    out += QChar(digits[byte & 0xF]);
}

void appendUtf8Percent(QString &out, char32_t code)
{
    if (code < 0x800) {
        appendPercent(out, 0xC0 | (code >> 6));
        appendPercent(out, 0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        appendPercent(out, 0xE0 | (code >> 12));
        appendPercent(out, 0x80 | ((code >> 6) & 0x3F));
        appendPercent(out, 0x80 | (code & 0x3F));
    } else {
        appendPercent(out, 0xF0 | (code >> 18));
        appendPercent(out, 0x80 | ((code >> 12) & 0x3F));
        appendPercent(out, 0x80 | ((code >> 6) & 0x3F));
        appendPercent(out, 0x80 | (code & 0x3F));
    }
}

} // namespace

QString productSlug(const QString &product)
{
    return product.toLower().replace(u' ', u'-');
}

QString programPageAddress(const QString &product, const QString &webHost)
{
    return QStringLiteral("https://") + webHost + QStringLiteral("/software/") + productSlug(product) + u'/';
}

QString shareUrlEncode(const QString &text)
{
    QString out;
    out.reserve(text.size() * 3);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (isKept(c)) {
            out += QChar(c);
        } else if (c == u' ') {
            out += u'+';
        } else if (c < 0x80) {
            appendPercent(out, c);
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            appendUtf8Percent(out, QChar::surrogateToUcs4(c, text.at(i + 1).unicode()));
            ++i;
        } else if (QChar::isSurrogate(c)) {
            appendUtf8Percent(out, QChar::ReplacementCharacter);
        } else {
            appendUtf8Percent(out, c);
        }
    }
    return out;
}

QString xShareText(const QString &maxSpeed, const QString &bandwidth)
{
    QString text = QStringLiteral("I've just run a RAM test on my computer. Max Speed: ") + maxSpeed;
    if (hasBandwidth(bandwidth))
        text += QStringLiteral(" Bandwidth: ") + bandwidth;
    return text;
}

QString xShareLink(const QString &page, const QString &text, const QString &xHost)
{
    return QStringLiteral("https://") + xHost + QStringLiteral("/share/?url=") + shareUrlEncode(page) +
           QStringLiteral("&text=") + shareUrlEncode(text) + QStringLiteral("&via=drellin");
}

QString facebookShareLink(const QString &page, const QString &facebookHost)
{
    return QStringLiteral("https://") + facebookHost + QStringLiteral("/sharer.php?u=") +
           shareUrlEncode(page);
}

QString xShareHost()
{
    return QStringLiteral(QUORVANE_X_SHARE_HOST);
}

QString facebookShareHost()
{
    return QStringLiteral(QUORVANE_FACEBOOK_SHARE_HOST);
}
