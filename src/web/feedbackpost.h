// The rules of a feedback post that need no window: the endpoint, the e-mail check, how the texts
// are put together and how the service's answer is judged.
#pragma once

#include <QString>
#include <QStringList>

// The maker's feedback service, host and path without a scheme: WebHost() + "/php/feedback.php".
QString FeedbackEndpoint();

// Whether the whole of `address` matches
//     ^[a-zA-Z0-9_.+-]+@[a-zA-Z0-9-]+\.[a-zA-Z0-9-.]*[a-zA-Z0-9]+$
// run by PCRE2 (through QRegularExpression) with its default options (case-sensitive, single line).
// The match must end at the address's last character: "$" alone would also accept a line break
// after it.
bool IsValidEmail(const QString &address);

// The label sent for a choice: the English text, followed by " (" + shown + ")" when the panel
// shows a translation, so that the maker always reads the English text.
QString choiceLabel(const QString &english, const QString &shown);

// The user's message: `lines` joined with CR LF, trimmed.
QString messageText(const QStringList &lines);

// What the "feedback=" field carries: the chosen label and one carriage return, then the message;
// the message alone when nothing is chosen (`chosenLabel` empty).
QString feedbackText(const QString &chosenLabel, const QString &message);

// "cmd=feedback", "appname=", "version=", "feedback=", and "email=" only when an address is given.
QStringList feedbackFields(const QString &appTitle, const QString &appVersion, const QString &feedback,
                           const QString &address);

// Whether the service took the feedback: the reply's lines, joined with CR LF and trimmed, are
// exactly "OK".
bool isFeedbackAccepted(const QString &reply);
