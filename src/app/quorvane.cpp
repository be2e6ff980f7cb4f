// The entry: the named mutex, the application object and its title, the main window, the loop.
#include "app/commandline.h"
#include "app/main.h"
#include "app/termination.h"
#include "platform/platform.h"
#include "widgets/errorbox.h"
#include "widgets/fonts.h"

#include <QDesktopServices>
#include <QUrl>

#include <cstdlib>
#include <exception>

int main(int argc, char **argv)
{
    // --help and --version are answered on the terminal, and a missing display in one plain line,
    // before anything needs a display.
    if (const std::optional<int> code = answerCommandLine(argc, argv))
        return *code;
#ifdef Q_OS_WIN
    // Without PCRE2's just-in-time compiler: its per-thread stack, freed as a worker thread that
    // matched ends, brought the program down (seen under Wine). The patterns are few and short.
    qputenv("QT_ENABLE_REGEXP_JIT", "0");
#endif
    try {
        // A display named but not reachable ends here in one line, before anything is left behind.
        quietPlatformStart(true);
        // Qt sees the program's name alone. The program takes no arguments and ignores them all,
        // Qt's own options too ("-platform", "-stylesheet", "-style", "-reverse", "-session",
        // "-qwindowgeometry" ...), which Qt would otherwise act on; its environment variables
        // (QT_QPA_PLATFORM and the like) work as usual. Both live as long as the application.
        char programName[] = "quorvane";
        int qtArgc = 1;
        char *qtArgv[] = {argc > 0 && argv[0] ? argv[0] : programName, nullptr};
        Application app(qtArgc, qtArgv);
        quietPlatformStart(false);
        // Never examined: a second instance starts normally. Taken once the display is known to
        // work, so that a start that cannot open its window leaves no lock file.
        platform::current().createNamedMutex("DRELLIN_Quorvane");
        QApplication::setApplicationName(QString::fromUtf16(ApplicationTitle));
        QGuiApplication::setDesktopFileName(QStringLiteral(QUORVANE_APP_ID));
        platform::setBeepHandler([] { QApplication::beep(); });
        // Web addresses and files open the desktop's standard way (through its portal in a
        // sandbox). An absolute path is a local file, anything else an address.
        platform::setOpenHandler([](const std::string &target) {
            const QString text = QString::fromStdString(target);
            const QUrl url = text.startsWith(u'/') ? QUrl::fromLocalFile(text) : QUrl(text);
            return QDesktopServices::openUrl(url);
        });
        loadApplicationFonts();
        TAppForm form;
        // A request to end from outside closes the window as "Exit" does: exit code 0.
        closeOnTerminationRequest(&form);
        form.show();
        const int code = QApplication::exec();
        // A benchmark worker may still be filling memory: end the process without running the
        // destructors that would release what it uses.
        std::fflush(nullptr);
        // That skips the platform's destructor too: the lock file goes here, at a normal end.
        platform::current().releaseNamedMutexes();
#ifdef Q_OS_WIN
        // mingw-w64's C library has no quick_exit; nothing is registered for it anyway.
        std::_Exit(code);
#else
        std::quick_exit(code);
#endif
    } catch (const std::exception &error) {
        showStandardErrorBox(nullptr, error);
        return 1;
    }
}
