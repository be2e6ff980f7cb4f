// The standard report of a failure that reached the program's top level.
#pragma once

#include <QApplication>
#include <exception>

class QWidget;

// The program's title, shown by the standard error box.
inline constexpr char16_t ApplicationTitle[] = u"Quorvane";

// Shows `error` in the standard error box (the program's title, the error's text, an OK button).
void showStandardErrorBox(QWidget *parent, const std::exception &error);

// The application object: an exception that escapes an event handler is shown in the standard
// error box, and the program goes on.
class Application : public QApplication
{
    Q_OBJECT

public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
