/*
 * Shows one form and runs Qt's event loop until exit.
 */
#include "app/main.h"
#include <QApplication>
int main(int argc, char **argv)
{
    // Constructed before the form, and so destroyed after it.
    QApplication app(argc, argv);
    TAppForm form;
    form.show();
    return app.exec();
}
