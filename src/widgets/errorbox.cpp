#include "widgets/errorbox.h"

#include <QMessageBox>

void showStandardErrorBox(QWidget *parent, const std::exception &error)
{
    QMessageBox box(QMessageBox::Critical, QString::fromUtf16(ApplicationTitle),
                    QString::fromUtf8(error.what()), QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("StandardErrorBox"));
    box.exec();
}

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        showStandardErrorBox(activeWindow(), error);
    } catch (...) {
        showStandardErrorBox(activeWindow(), std::runtime_error("Unknown error"));
    }
    return false;
}
