// The main window's "About..." command.
#include "about/about.h"
#include "app/main.h"

void TAppForm::About1Click()
{
    // A new window each time, shown modally; it frees itself when it closes.
    auto *box = new TAboutBox(this);
    box->exec();
}
