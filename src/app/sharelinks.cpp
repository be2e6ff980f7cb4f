#include "app/sharelinks.h"

#include "app/exporttext.h"

#include <QUrl>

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
    // The way through UCS-4 turns a lone surrogate into U+FFFD; the UTF-8 encoder alone would make
    // it "?". The way back goes character by character: QString::fromUcs4 takes a leading U+FEFF
    // for a byte-order mark and drops it from the text.
    QString wellFormed;
    wellFormed.reserve(text.size());
    for (const uint codePoint : text.toUcs4())
        wellFormed += QChar::fromUcs4(char32_t(codePoint));
    // The unreserved characters of RFC 3986 but "~", and ! $ ' ( ) * @, stay as they are; the blank
    // passes through too, to become "+".
    QByteArray encoded =
        QUrl::toPercentEncoding(wellFormed, QByteArrayLiteral("!$'()*@ "), QByteArrayLiteral("~"));
    encoded.replace(' ', '+');
    return QString::fromLatin1(encoded);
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
