#include "core/scramble.h"

#include <QByteArray>
#include <QCryptographicHash>

namespace {

// The scrambling constants, shared by both directions. Changing any of them makes every download
// address already stored unreadable.
constexpr quint16 ScrambleStartKey = 0x3A7C;
constexpr quint16 ScrambleMultiplier = 0xC1E5;
constexpr quint16 ScrambleAddend = 0x6B29;

quint16 nextState(quint16 state, quint8 scrambledByte)
{
    return static_cast<quint16>((quint32(scrambledByte) + state) * ScrambleMultiplier + ScrambleAddend);
}

// The value of one hexadecimal digit of either case; -1 for anything else. Only ASCII letters are
// digits: a full Unicode upper-casing would turn a ligature such as U+FB00 into "FF".
int hexValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    return -1;
}

} // namespace

QString Md5Hex(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text)
        bytes.append(c.unicode() < 0x80 ? static_cast<char>(c.unicode()) : '?');
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

QString ScrambleText(const QString &text)
{
    const QByteArray plain = text.toUtf8();
    QByteArray scrambled;
    scrambled.reserve(plain.size());
    quint16 state = ScrambleStartKey;
    for (const char byte : plain) {
        const auto out = static_cast<quint8>(static_cast<quint8>(byte) ^ (state >> 8));
        scrambled.append(static_cast<char>(out));
        state = nextState(state, out);
    }
    return QString::fromLatin1(scrambled.toHex().toUpper());
}

QString UnscrambleText(const QString &text)
{
    QByteArray plain;
    plain.reserve(text.size() / 2);
    quint16 state = ScrambleStartKey;
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0)
            return {};
        const auto in = static_cast<quint8>(high << 4 | low);
        plain.append(static_cast<char>(in ^ (state >> 8)));
        state = nextState(state, in);
    }
    return QString::fromUtf8(plain);
}
