/*
 * Builds the texts and fields of a feedback post and judges its reply, keeping no state but one
 * compiled e-mail pattern. The label and message are joined by feedbackText(), and
 * feedbackFields() puts the result into "name=value" items. These are still unencoded; PostForm()
 * encodes them, and its decoded reply comes back to isFeedbackAccepted().
 */
#include "web/feedbackpost.h"

#include "core/text.h"
#include "core/webhost.h"
#include "web/requestfields.h"

// Must come before the include: it maps the generic pcre2 names to the 16-bit library, which reads
// QString's UTF-16 without conversion.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <memory>
#include <stdexcept>
#include <string>

using namespace Qt::StringLiterals;

namespace {

struct CodeDeleter
{
    void operator()(pcre2_code *code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter
{
    void operator()(pcre2_match_data *data) const { pcre2_match_data_free(data); }
};

// One backslash, before the point that ends the first domain label.
constexpr char16_t EmailPattern[] = u"^[a-zA-Z0-9_.+-]+@[a-zA-Z0-9-]+\\.[a-zA-Z0-9-.]*[a-zA-Z0-9]+$";

// Compiled once, by whichever thread asks first; matching shares it read-only.
const pcre2_code *emailCode()
{
    // If the lambda throws, the static stays unset and the next call compiles again.
    static const std::unique_ptr<pcre2_code, CodeDeleter> code = [] {
        int error = 0;
        PCRE2_SIZE offset = 0;
        pcre2_code *compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(EmailPattern),
                                             PCRE2_ZERO_TERMINATED, 0, &error, &offset, nullptr);
        if (!compiled) {
            PCRE2_UCHAR message[256] = {};
            pcre2_get_error_message(error, message, sizeof message / sizeof message[0]);
            throw std::runtime_error(
                "The e-mail pattern does not compile: " +
                QString::fromUtf16(reinterpret_cast<const char16_t *>(message)).toStdString());
        }
        return std::unique_ptr<pcre2_code, CodeDeleter>(compiled);
    }();
    return code.get();
}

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

bool IsValidEmail(const QString &address)
{
    const pcre2_code *code = emailCode();
    const std::unique_ptr<pcre2_match_data, MatchDataDeleter> match(
        pcre2_match_data_create_from_pattern(code, nullptr));
    if (!match)
        throw std::bad_alloc();
    const auto length = static_cast<PCRE2_SIZE>(address.size());
    const int result =
        pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(address.utf16()), length, 0, 0, match.get(), nullptr);
    if (result < 0)
        return false; // no match, or the engine gave up (its match limit)
    const PCRE2_SIZE *range = pcre2_get_ovector_pointer(match.get());
    return range[0] == 0 && range[1] == length;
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
