#include "widgets/confirmdialog.h"

#include <QMessageBox>
#include <QPushButton>
#include <iterator>

namespace {

struct ButtonInfo
{
    DialogButton button;
    const char16_t *caption; // the standard caption
    DialogResult result;
};

// In the order the dialog shows them.
constexpr ButtonInfo Buttons[] = {
    {ButtonYes, u"&Yes", ResultYes},
    {ButtonNo, u"&No", ResultNo},
    {ButtonOK, u"OK", ResultOK},
    {ButtonCancel, u"Cancel", ResultCancel},
    {ButtonAbort, u"&Abort", ResultAbort},
    {ButtonRetry, u"&Retry", ResultRetry},
    {ButtonIgnore, u"&Ignore", ResultIgnore},
    {ButtonAll, u"&All", ResultAll},
    {ButtonNoToAll, u"N&o to All", ResultNoToAll},
    {ButtonYesToAll, u"Yes to &All", ResultYesToAll},
    {ButtonHelp, u"&Help", ResultHelp},
    {ButtonClose, u"&Close", ResultClose},
};

QMessageBox::Icon iconOf(DialogKind kind)
{
    switch (kind) {
    case DialogKind::Warning:
        return QMessageBox::Warning;
    case DialogKind::Error:
        return QMessageBox::Critical;
    case DialogKind::Information:
        return QMessageBox::Information;
    case DialogKind::Confirmation:
        return QMessageBox::Question;
    case DialogKind::Custom:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

int ShowConfirmDialog(const QString &message, DialogKind kind, DialogButtons buttons,
                      const QStringList &captions, const QString &title, QWidget *parent,
                      const QString &objectName)
{
    // A box whose window is not shown yet (one raised while the main window is built) stands
    // alone, which centres it on the screen, frame included; over a hidden window it would sit
    // in the screen's corner where that window will later appear.
    QWidget *owner = parent && parent->isVisible() ? parent : nullptr;
    QMessageBox box(iconOf(kind), title, message, QMessageBox::NoButton, owner);
    box.setObjectName(objectName);
    box.setTextFormat(Qt::PlainText);

    // One role for all buttons keeps them in the order they are added, whatever order the desktop
    // style would give to yes, no and cancel buttons.
    QPushButton *created[std::size(Buttons)] = {};
    qsizetype k = 0;
    for (std::size_t i = 0; i < std::size(Buttons); ++i) {
        if (!(buttons & Buttons[i].button))
            continue;
        const QString caption = k < captions.size() ? captions.at(k) : QString::fromUtf16(Buttons[i].caption);
        created[i] = box.addButton(caption, QMessageBox::ActionRole);
        ++k;
    }

    const auto find = [&](DialogButton button) -> QPushButton * {
        for (std::size_t i = 0; i < std::size(Buttons); ++i) {
            if (Buttons[i].button == button)
                return created[i];
        }
        return nullptr;
    };
    QPushButton *defaultButton = find(ButtonOK) ? find(ButtonOK) : find(ButtonYes);
    if (defaultButton) {
        box.setDefaultButton(defaultButton);
        defaultButton->setFocus();
    }
    for (DialogButton cancel : {ButtonCancel, ButtonNo, ButtonOK}) {
        if (QPushButton *button = find(cancel)) {
            box.setEscapeButton(button);
            break;
        }
    }

    box.exec();
    for (std::size_t i = 0; i < std::size(Buttons); ++i) {
        if (created[i] && box.clickedButton() == created[i])
            return Buttons[i].result;
    }
    return ResultNone;
}
