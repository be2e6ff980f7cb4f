/*
 * Turns a termination request, seen as a readable descriptor, into ordinary event-loop work: the
 * window closes first, then the loop quits.
 */
#include "app/termination.h"

#include "platform/platform.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

bool closeOnTerminationRequest(QWidget *window)
{
    const int descriptor = platform::watchTerminationRequests();
    if (descriptor < 0)
        return false;
    // Owned by the window, so the watching ends when the window is destroyed.
    auto *notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [target = QPointer<QWidget>(window)] {
        platform::acknowledgeTerminationRequests();
        if (target)
            target->close();
        // Closing one window does not end the loop while others are still open.
        QCoreApplication::quit();
    });
    return true;
}
