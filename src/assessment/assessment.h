// The system memory assessment: running a console command into a text control, and finding the
// bandwidth figure in what it printed.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>

class QPlainTextEdit;

// Turns console output, arriving in pieces, into text: from the locale's encoding (UTF-8, as Qt
// takes it to be on Linux), with a character split between two pieces kept whole, and a CR LF line
// break split between two pieces counted once. However the output is cut, the text is what decoding
// all of it at once gives. As on the console, a zero byte ends its piece; a U+FEFF at the very start
// of the output is a byte-order mark and dropped (however the reads cut it), anywhere else a
// character like any other.
class ConsoleTextDecoder
{
public:
    QString decode(const char *data, std::size_t size);
    // What is still held back when the output has ended: a cut-off character, a final CR.
    QString finish();

private:
    QString lineBreaks(QString text);
    QString withoutInitialMark(QString text);

    QByteArray m_pendingBytes; // the start of a character that the next piece may complete
    bool m_pendingCarriageReturn = false;
    bool m_atStart = true; // no character of the output has been decoded yet
};

// The longest line RunConsoleCommand keeps, in characters.
inline constexpr qsizetype ConsoleLineMaxLength = 4096;

// Runs `command` through the system's command interpreter in `folder`, appending everything it
// writes to its standard output and error to `control` as it arrives, and returns when it has
// ended. A line is kept up to ConsoleLineMaxLength characters, the rest of it dropped. False when
// it could not be started; nothing is appended then.
bool RunConsoleCommand(const QString &command, const QString &folder, QPlainTextEdit *control);

// The bandwidth the assessment reported in `lines` (every line of its output so far): the text
// after "> memory performance" on the last line that has it, lower-cased and trimmed; failing
// that, the text after the first two blanks of the sixth line. "mb/s" is written "MB/s". Empty
// when neither is found.
QString bandwidthFromOutput(const QStringList &lines);

// Whether the run whose figure bandwidthFromOutput finds in `lines` said it was disturbed: a line
// beginning "> disturbed" (in any letter case) after the last line with "> memory performance". The
// assessment prints it after its figure, so a later run without a figure cannot have printed one.
// False when no line has the key.
bool disturbedRunInOutput(const QStringList &lines);

// The lines of a multi-line text control's text, as the control counts them: a final line break
// does not start another line.
QStringList controlLines(const QString &text);
