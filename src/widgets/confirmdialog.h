// The general confirmation dialog: a message box whose button captions the caller gives, so that
// they can be translated with the message.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The dialog's icon.
enum class DialogKind { Warning = 0, Error = 1, Information = 2, Confirmation = 3, Custom = 4 };

// The buttons, a set of bits; the dialog shows them in this order.
enum DialogButton : unsigned {
    ButtonYes = 1u << 0,
    ButtonNo = 1u << 1,
    ButtonOK = 1u << 2,
    ButtonCancel = 1u << 3,
    ButtonAbort = 1u << 4,
    ButtonRetry = 1u << 5,
    ButtonIgnore = 1u << 6,
    ButtonAll = 1u << 7,
    ButtonNoToAll = 1u << 8,
    ButtonYesToAll = 1u << 9,
    ButtonHelp = 1u << 10,
    ButtonClose = 1u << 11,
};
using DialogButtons = unsigned;

// What closed the dialog: the result of its button.
enum DialogResult : int {
    ResultNone = 0,
    ResultOK = 1,
    ResultCancel = 2,
    ResultAbort = 3,
    ResultRetry = 4,
    ResultIgnore = 5,
    ResultYes = 6,
    ResultNo = 7,
    ResultClose = 8,
    ResultHelp = 9,
    ResultAll = 12,
    ResultNoToAll = 13,
    ResultYesToAll = 14,
};

// Shows `message` modally with the icon of `kind` and one button per member of `buttons`, titled
// `title`. The k-th button gets the k-th entry of `captions` while the list lasts; the others keep
// their standard captions. OK is the default button when present, else Yes. Escape and the close
// box choose Cancel, else No, else OK. Returns the result of the button that closed the dialog.
// `objectName` names the box for whoever looks for it among the windows. Every message box of the
// program is shown here.
int ShowConfirmDialog(const QString &message, DialogKind kind, DialogButtons buttons,
                      const QStringList &captions, const QString &title, QWidget *parent = nullptr,
                      const QString &objectName = QString());
