/*
 * Runs a console command and appends its output to a text control piece by piece as it arrives.
 * The decoder turns raw bytes into text with plain line feeds, and the remaining functions cut
 * such text into lines and pick the bandwidth figure out of them.
 */
#include "bench/assessment.h"

#include "platform/platform.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <cstring>

namespace {

// Must stay lower case: it is searched for in lines already lowered.
const QString MemoryKey = QStringLiteral("> memory performance");

// Removes blanks and control characters from both ends.
QString trimmed(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= u' ')
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= u' ')
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QString ConsoleTextDecoder::decode(const char *data, std::size_t size)
{
    // A piece ends at its first NUL; the size bounds the search when there is none.
    const std::size_t length = ::strnlen(data, size);
    QString text = m_decoder.decode(QByteArrayView(data, static_cast<qsizetype>(length)));
    // "ab\r" followed by "\ncd" comes out as "ab" and "\ncd"; followed by "cd", the held CR is put
    // back, giving "\rcd".
    if (m_pendingCarriageReturn) {
        m_pendingCarriageReturn = false;
        if (!text.startsWith(u'\n'))
            text.prepend(u'\r');
    }
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // A CR at the end may be the first half of a line break: held back until the next piece.
    if (text.endsWith(u'\r')) {
        text.chop(1);
        m_pendingCarriageReturn = true;
    }
    return text;
}

bool RunConsoleCommand(const QString &command, const QString &folder, QPlainTextEdit *control)
{
    // One decoder serves the whole command, because it carries state from piece to piece.
    ConsoleTextDecoder decoder;
    return platform::current().runConsoleCommand(command.toStdString(),
                                                 QDir::toNativeSeparators(folder).toStdString(),
                                                 [&](const char *data, std::size_t size) {
                                                     const QString piece = decoder.decode(data, size);
                                                     if (piece.isEmpty())
                                                         return;
                                                     // A separate cursor leaves the user's own cursor and
                                                     // selection alone, and inserting adds no line break
                                                     // between pieces.
                                                     QTextCursor end(control->document());
                                                     end.movePosition(QTextCursor::End);
                                                     end.insertText(piece);
                                                 });
}

QStringList controlLines(const QString &text)
{
    // "a\nb\n" gives two lines, and empty text gives none.
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString bandwidthFromOutput(const QStringList &lines)
{
    // The last line holding the key wins, even if nothing follows the key there.
    QString result;
    for (const QString &line : lines) {
        const QString lower = line.toLower();
        const qsizetype at = lower.indexOf(MemoryKey);
        if (at >= 0)
            result = trimmed(lower.mid(at + MemoryKey.size()));
    }
    // Otherwise the sixth line counts, from its first double blank on: "Copy  950 MB/s" yields
    // "950 mb/s".
    if (result.isEmpty() && lines.size() > 5) {
        const QString lower = lines.at(5).toLower();
        const qsizetype at = lower.indexOf(QStringLiteral("  "));
        if (at >= 0)
            result = trimmed(lower.mid(at + 2));
    }
    // Lowering the line also lowered the unit, so its capitals are restored here.
    return result.replace(QStringLiteral("mb/s"), QStringLiteral("MB/s"), Qt::CaseInsensitive);
}
