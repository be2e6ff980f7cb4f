// Start-up time: the real program and a bare Qt window (this program itself with --bare: one label
// in a window), started alternately on the same X display, each timed from the moment it is
// started until the X server maps its first top-level window. Prints every start, the median of
// each and their ratio.
//
// Usage: perf_startup <program> [starts of each, 15 by default]   (needs an X display: xvfb-run -a)
// or, for the figure as it is reported (five rounds and their median): bash perf/startup/run.sh
//
// Each program runs with per-user folders of its own in a temporary folder, so the real user's
// settings are not touched, and with the maker's web host set to a port on loopback that refuses.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

int bareWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Quorvane"));
    label.show();
    return QApplication::exec();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Starts `argv` and waits for the first top-level window mapped on the display; returns the
// milliseconds in between, or a negative number when nothing was mapped within 20 s.
double timeToMap(xcb_connection_t *connection, const std::vector<std::string> &command)
{
    // Events of earlier starts are gone before this one begins.
    while (xcb_generic_event_t *old = xcb_poll_for_event(connection))
        std::free(old);
    std::vector<char *> argv;
    for (const std::string &part : command)
        argv.push_back(const_cast<char *>(part.c_str()));
    argv.push_back(nullptr);

    const Clock::time_point start = Clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    double elapsed = -1;
    while (Clock::now() - start < std::chrono::seconds(20)) {
        xcb_generic_event_t *event = xcb_poll_for_event(connection);
        if (!event) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                            !reinterpret_cast<xcb_map_notify_event_t *>(event)->override_redirect;
        std::free(event);
        if (mapped) {
            elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            break;
        }
    }
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    return elapsed;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && std::string(argv[1]) == "--bare")
        return bareWindow(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: perf_startup <program> [starts of each]\n");
        return 2;
    }
    const int starts = argc >= 3 ? std::max(1, std::atoi(argv[2])) : 15;

    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "perf_startup: no X display (start it under xvfb-run -a)\n");
        return 2;
    }
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);

    QTemporaryDir home;
    const std::string base = home.path().toStdString();
    for (const char *folder : {"/config", "/data", "/cache", "/runtime"})
        QDir().mkpath(QString::fromStdString(base + folder));
    QFile::setPermissions(QString::fromStdString(base + "/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setenv("HOME", base.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (base + "/runtime").c_str(), 1);
    setenv("QUORVANE_WEB_HOST", "127.0.0.1:9", 1);
    unsetenv("QT_QPA_PLATFORM");

    const std::vector<std::string> program{argv[1]};
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    const std::vector<std::string> bareCommand{length > 0 ? std::string(self, length) : std::string(argv[0]),
                                               "--bare"};

    // One start of each first, not counted: the files are in the page cache for every counted one.
    timeToMap(connection, program);
    timeToMap(connection, bareCommand);
    std::vector<double> programTimes;
    std::vector<double> bareTimes;
    for (int i = 0; i < starts; ++i) {
        const double p = timeToMap(connection, program);
        const double b = timeToMap(connection, bareCommand);
        std::printf("start %2d: program %7.1f ms   bare Qt window %7.1f ms\n", i + 1, p, b);
        if (p < 0 || b < 0) {
            std::fprintf(stderr, "perf_startup: a window was not mapped within 20 s\n");
            return 1;
        }
        programTimes.push_back(p);
        bareTimes.push_back(b);
    }
    const double p = median(programTimes);
    const double b = median(bareTimes);
    std::printf("rule: from the start of the process to the X server's map of its first top-level window,\n"
                "      started alternately, median of %d starts each after one uncounted start of each\n",
                starts);
    std::printf("program        median %7.1f ms\nbare Qt window median %7.1f ms\nratio %.2f\n", p, b, p / b);
    xcb_disconnect(connection);
    return 0;
}
