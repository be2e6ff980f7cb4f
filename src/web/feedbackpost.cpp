#include "web/feedbackpost.h"

#include "core/text.h"
#include "core/webhost.h"
#include "web/requestfields.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// The lines of `text`, broken at CR LF, CR or LF; a break at the very end starts no further line.
QStringList splitLines(const QString &text)
{
    QString unified = text;
    // CR LF goes first; otherwise "a\r\nb" would gain an empty line between a and b.
    unified.replace(u"\r\n"_s, u"\n"_s);
    unified.replace(u'\r', u'\n');
    QStringList lines = unified.split(u'\n');
    // "OK\r\n" splits into "OK" and an empty string, which is dropped; an empty text gives no
    // lines. Only one trailing break is removed this way.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

QString FeedbackEndpoint()
{
    return WebHost() + u"/php/feedback.php"_s;
}

// Qt's regular expressions run PCRE2 (the system's on Linux, Qt Core's own copy on Windows), here
// with its default options: case-sensitive, not multi-line. `$` also matches before a line break that ends
// the text, so the match must span the whole address; an empty match never does.
bool IsValidEmail(const QString &address)
{
    // One backslash, before the point that ends the first domain label. Compiled once, under Qt's
    // own lock, by whichever thread matches first; matching shares it read-only.
    static const QRegularExpression pattern(
        u"^[a-zA-Z0-9_.+-]+@[a-zA-Z0-9-]+\\.[a-zA-Z0-9-.]*[a-zA-Z0-9]+$"_s);
    const QRegularExpressionMatch match = pattern.match(address);
    return match.hasMatch() && match.capturedStart() == 0 && match.capturedEnd() == address.size();
}

QString choiceLabel(const QString &english, const QString &shown)
{
    if (shown == english)
        return english;
    return english + u" ("_s + shown + u')';
}

QString messageText(const QStringList &lines)
{
    return trimBlanks(lines.join(u"\r\n"_s));
}

QString feedbackText(const QString &chosenLabel, const QString &message)
{
    if (chosenLabel.isEmpty())
        return message;
    return chosenLabel + u'\r' + message;
}

QStringList feedbackFields(const QString &appTitle, const QString &appVersion, const QString &feedback,
                           const QString &address)
{
    QStringList fields = feedbackRequestFields(appTitle, appVersion);
    // The message may itself contain "=", because the form encoder splits each item at the first
    // one only.
    fields << u"feedback="_s + feedback;
    if (!address.isEmpty())
        fields << u"email="_s + address;
    return fields;
}

bool isFeedbackAccepted(const QString &reply)
{
    // The comparison is case-sensitive, and further text after "OK" fails it. An empty reply,
    // which the form substitutes when posting throws, counts as not accepted.
    return trimBlanks(splitLines(reply).join(u"\r\n"_s)) == u"OK"_s;
}
