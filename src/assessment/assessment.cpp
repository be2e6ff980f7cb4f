#include "assessment/assessment.h"

#include "platform/platform.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <cstring>

namespace {

const QString MemoryKey = QStringLiteral("> memory performance");
const QString DisturbedKey = QStringLiteral("> disturbed");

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

// Where a UTF-8 character that `bytes` cuts off at its end starts: at a lead byte among the last
// three bytes whose sequence needs more bytes than follow it. The size of `bytes` when none is cut.
qsizetype incompleteTailStart(const QByteArray &bytes)
{
    for (qsizetype i = bytes.size() - 1; i >= 0 && i >= bytes.size() - 3; --i) {
        const auto byte = static_cast<unsigned char>(bytes.at(i));
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for its lead
        const qsizetype needed = byte >= 0xF8   ? 1
                                 : byte >= 0xF0 ? 4
                                 : byte >= 0xE0 ? 3
                                 : byte >= 0xC0 ? 2
                                                : 1;
        return bytes.size() - i < needed ? i : bytes.size();
    }
    return bytes.size();
}

// Whole UTF-8 characters as text. A U+FEFF at the start stays a character: QString::fromUtf8 would
// take it for a byte-order mark and drop it, but here the start is wherever the pipe cut the output.
QString utf8Text(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

} // namespace

QString ConsoleTextDecoder::decode(const char *data, std::size_t size)
{
    // The bytes are decoded here only up to the start of a character the piece cuts off: Qt's own
    // decoder keeps such a start itself, but loses the byte after it when it turns out broken.
    const std::size_t length = ::strnlen(data, size);
    QByteArray bytes = m_pendingBytes;
    bytes.append(data, static_cast<qsizetype>(length));
    const qsizetype cut = incompleteTailStart(bytes);
    m_pendingBytes = bytes.sliced(cut);
    bytes.truncate(cut);
    return lineBreaks(withoutInitialMark(utf8Text(bytes)));
}

QString ConsoleTextDecoder::finish()
{
    QString text = lineBreaks(withoutInitialMark(utf8Text(m_pendingBytes)));
    m_pendingBytes.clear();
    if (m_pendingCarriageReturn) {
        m_pendingCarriageReturn = false;
        text += u'\r';
    }
    return text;
}

QString ConsoleTextDecoder::withoutInitialMark(QString text)
{
    // The mark is recognised once the first whole character is there, in whichever read it ends.
    if (!m_atStart || text.isEmpty())
        return text;
    m_atStart = false;
    if (text.front() == QChar(0xFEFF))
        text.remove(0, 1);
    return text;
}

QString ConsoleTextDecoder::lineBreaks(QString text)
{
    if (text.isEmpty())
        return text;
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
    ConsoleTextDecoder decoder;
    // The characters of the control's last line so far: a line is kept up to ConsoleLineMaxLength,
    // the rest of it dropped. Each piece appended lays out its line again, so that one line without
    // end (a tool gone wrong, or hostile) would cost ever more with every piece and hold the window
    // long after the tool has ended; the figure's line is a few dozen characters.
    qsizetype lineLength = control->document()->lastBlock().length() - 1;
    const auto append = [control, &lineLength](const QString &piece) {
        QString kept;
        for (qsizetype start = 0; start < piece.size();) {
            const qsizetype end = piece.indexOf(u'\n', start);
            const qsizetype length = (end < 0 ? piece.size() : end) - start;
            const qsizetype taken = std::clamp<qsizetype>(ConsoleLineMaxLength - lineLength, 0, length);
            kept += QStringView(piece).sliced(start, taken);
            lineLength += taken;
            if (end < 0)
                break;
            kept += u'\n';
            lineLength = 0;
            start = end + 1;
        }
        if (kept.isEmpty())
            return;
        QTextCursor cursor(control->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(kept);
    };
    const bool started = platform::current().runConsoleCommand(
        command.toStdString(), QDir::toNativeSeparators(folder).toStdString(),
        [&](const char *data, std::size_t size) { append(decoder.decode(data, size)); });
    append(decoder.finish());
    return started;
}

QStringList controlLines(const QString &text)
{
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString bandwidthFromOutput(const QStringList &lines)
{
    QString result;
    for (const QString &line : lines) {
        const QString lower = line.toLower();
        const qsizetype at = lower.indexOf(MemoryKey);
        if (at >= 0)
            result = trimmed(lower.mid(at + MemoryKey.size()));
    }
    if (result.isEmpty() && lines.size() > 5) {
        const QString lower = lines.at(5).toLower();
        const qsizetype at = lower.indexOf(QStringLiteral("  "));
        if (at >= 0)
            result = trimmed(lower.mid(at + 2));
    }
    return result.replace(QStringLiteral("mb/s"), QStringLiteral("MB/s"), Qt::CaseInsensitive);
}

bool disturbedRunInOutput(const QStringList &lines)
{
    qsizetype keyLine = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).contains(MemoryKey, Qt::CaseInsensitive))
            keyLine = i;
    }
    if (keyLine < 0)
        return false;
    for (qsizetype i = keyLine + 1; i < lines.size(); ++i) {
        if (lines.at(i).startsWith(DisturbedKey, Qt::CaseInsensitive))
            return true;
    }
    return false;
}
