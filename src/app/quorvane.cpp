// The entry: the named mutex, the application object and its title, the main window, the loop.
#include "app/main.h"
#include "app/termination.h"
#include "platform/platform.h"
#include "web/postform.h"
#include "widgets/errorbox.h"
#include "widgets/fonts.h"

#include <cstdlib>
#include <exception>

int main(int argc, char **argv)
{
    // Never examined: a second instance starts normally.
    platform::current().createNamedMutex("DRELLIN_Quorvane");
    try {
        Application app(argc, argv);
        QApplication::setApplicationName(QString::fromUtf16(ApplicationTitle));
        QGuiApplication::setDesktopFileName(QStringLiteral(QUORVANE_APP_ID));
        platform::setBeepHandler([] { QApplication::beep(); });
        loadApplicationFonts();
        // The transport's global set-up, once, before the update check's worker may use it.
        initializeWebTransport();
        TAppForm form;
        // A request to end from outside closes the window as "Exit" does: exit code 0.
        closeOnTerminationRequest(&form);
        form.show();
        const int code = QApplication::exec();
        // A benchmark worker may still be filling memory: end the process without running the
        // destructors that would release what it uses.
        std::fflush(nullptr);
        std::quick_exit(code);
    } catch (const std::exception &error) {
        showStandardErrorBox(nullptr, error);
        return 1;
    }
}
