/*
 * Reports exceptions that escape event handlers in a modal error box, so that they do not unwind
 * through the event loop.
 */
#include "widgets/errorbox.h"

#include "widgets/confirmdialog.h"

void showStandardErrorBox(QWidget *parent, const std::exception &error)
{
    ShowConfirmDialog(QString::fromUtf8(error.what()), DialogKind::Error, ButtonOK, {},
                      QString::fromUtf16(ApplicationTitle), parent, QStringLiteral("StandardErrorBox"));
}

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        // The box runs its own event loop, so further events pass through notify() while it is
        // open.
        showStandardErrorBox(activeWindow(), error);
    } catch (...) {
        showStandardErrorBox(activeWindow(), std::runtime_error("Unknown error"));
    }
    return false;
}
