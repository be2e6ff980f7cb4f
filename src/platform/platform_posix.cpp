// Linux implementation of the operating-system layer.
#include "platform/homefolder.h"
#include "platform/langid.h"
#include "platform/machineid.h"
#include "platform/platform.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace platform {

namespace {

std::function<void()> &beepHandler()
{
    static std::function<void()> handler;
    return handler;
}

std::function<bool(const std::string &)> &openHandler()
{
    static std::function<bool(const std::string &)> handler;
    return handler;
}

// How long the elevated copy must keep running before this instance counts it as started: a copy
// that cannot reach the display ends well within this time.
constexpr std::chrono::milliseconds ElevatedCopyGrace{1500};
// Where polkit reads the actions that packages install.
constexpr const char *PolkitActionsFolder = "/usr/share/polkit-1/actions";

std::string envOrEmpty(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Reads a whole small file (a /proc or /etc file); empty on failure.
std::string readSmallFile(const char *path)
{
    std::string text;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

// The value in kB of a "Name:   12345 kB" line of /proc/meminfo, in bytes; false when absent.
bool meminfoBytes(const std::string &text, std::string_view name, std::uint64_t &bytes)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (text.compare(pos, name.size(), name) == 0 && pos + name.size() < text.size() &&
            text[pos + name.size()] == ':') {
            const char *p = text.c_str() + pos + name.size() + 1;
            char *end = nullptr;
            errno = 0;
            const unsigned long long kib = std::strtoull(p, &end, 10);
            if (end == p || errno != 0)
                return false;
            bytes = static_cast<std::uint64_t>(kib) * 1024u;
            return true;
        }
        const std::size_t next = text.find('\n', pos);
        if (next == std::string::npos)
            break;
        pos = next + 1;
    }
    return false;
}

// The name the kernel gives a process: the file it runs, cut to 15 bytes ("comm" of /proc/<pid>/stat,
// which anyone may read, also for a process that runs as root). Empty once the process is gone.
std::string processName(pid_t pid)
{
    const std::string stat = readSmallFile(("/proc/" + std::to_string(pid) + "/stat").c_str());
    const std::size_t open = stat.find('(');
    const std::size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return {};
    return stat.substr(open + 1, close - open - 1);
}

// Whether an installed polkit action lets pkexec start `path` with its display: the package
// installs one for the installed program, a build folder has none.
bool polkitActionAllowsGui(const std::string &path)
{
    DIR *folder = ::opendir(PolkitActionsFolder);
    if (!folder)
        return false;
    const std::string execPath = "\"org.freedesktop.policykit.exec.path\">" + path + "</annotate>";
    bool found = false;
    while (const dirent *entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.size() < 7 || name.compare(name.size() - 7, 7, ".policy") != 0)
            continue;
        const std::string text = readSmallFile((std::string(PolkitActionsFolder) + "/" + name).c_str());
        if (text.find(execPath) != std::string::npos &&
            text.find("\"org.freedesktop.policykit.exec.allow_gui\">true<") != std::string::npos) {
            found = true;
            break;
        }
    }
    ::closedir(folder);
    return found;
}

// The command that starts `path` elevated with the session's display. pkexec hands the program a
// bare environment; only an action that allows a graphical program keeps DISPLAY and XAUTHORITY.
// Without one, env puts back exactly those two (values of this session, passed as arguments, never
// through a shell), which is what the action would have kept.
std::vector<std::string> elevationCommand(const std::string &path)
{
    std::vector<std::string> args{"pkexec"};
    if (polkitActionAllowsGui(path)) {
        args.push_back(path);
        return args;
    }
    args.push_back("/usr/bin/env");
    // env takes every argument with a "=" in it that comes before the command for a variable, a
    // program path among them ("/home/me/q=1/quorvane"). Such a program is started from its own
    // folder (env's -C, an option and no variable) under its name; a file name with a "=" of its
    // own still cannot be told from a variable.
    const bool fromItsFolder = path.find('=') != std::string::npos;
    const std::size_t slash = path.rfind('/');
    if (fromItsFolder && slash != std::string::npos) {
        args.push_back("-C");
        args.push_back(slash == 0 ? std::string("/") : path.substr(0, slash));
    }
    if (const std::string display = envOrEmpty("DISPLAY"); !display.empty())
        args.push_back("DISPLAY=" + display);
    std::string xauthority = envOrEmpty("XAUTHORITY");
    if (xauthority.empty() && ::access((homeFolder() + "/.Xauthority").c_str(), R_OK) == 0)
        xauthority = homeFolder() + "/.Xauthority";
    if (!xauthority.empty())
        args.push_back("XAUTHORITY=" + xauthority);
    args.push_back(fromItsFolder && slash != std::string::npos ? "./" + path.substr(slash + 1) : path);
    return args;
}

// Whether pkexec's complaints (it ends with 127 both when the user is not authorised and when it
// could not ask at all) say that it could not ask: no polkit service to ask, or no authentication
// agent to show the prompt.
bool couldNotAsk(const std::string &complaints)
{
    for (const char *marker :
         {"No authentication agent found", "Error getting authority",
          "Error creating textual authentication agent", "Error registering local authentication agent"}) {
        if (complaints.find(marker) != std::string::npos)
            return true;
    }
    return false;
}

// Waits for `pid` on a thread of its own, so that nothing is left as a zombie while this process
// runs on.
void reapLater(pid_t pid)
{
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// The elevated copy inherits pkexec's standard error, the pipe this program reads pkexec's
// complaints from: once this program lets go of it, `cat` carries whatever the copy writes there on
// to this program's own standard error for as long as the copy runs, so that the copy never writes
// into a pipe nobody reads (which would end it). `readEnd` is closed here.
void forwardLater(int readEnd)
{
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) == 0) {
        posix_spawn_file_actions_adddup2(&actions, readEnd, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
        char *const argv[] = {const_cast<char *>("cat"), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, "/bin/cat", &actions, nullptr, argv, environ) == 0)
            reapLater(pid);
        posix_spawn_file_actions_destroy(&actions);
    }
    ::close(readEnd);
}

// Takes what is waiting in the pipe of pkexec's standard error, waiting up to `timeoutMs` for the
// first of it: passes it on to this program's standard error and keeps the latest 4 KiB in
// `complaints`.
void readComplaints(int readEnd, int timeoutMs, std::string &complaints)
{
    pollfd waiting{readEnd, POLLIN, 0};
    while (::poll(&waiting, 1, timeoutMs) > 0) {
        char buffer[512];
        const ssize_t got = ::read(readEnd, buffer, sizeof buffer);
        if (got <= 0) {
            // Nobody writes there any more: the caller's loop keeps its pace all the same.
            if (timeoutMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
            return;
        }
        [[maybe_unused]] const ssize_t passed = ::write(STDERR_FILENO, buffer, static_cast<std::size_t>(got));
        complaints.append(buffer, static_cast<std::size_t>(got));
        if (complaints.size() > 4096)
            complaints.erase(0, complaints.size() - 4096);
        timeoutMs = 0;
    }
}

std::string osReleaseName()
{
    const std::string text = readSmallFile("/etc/os-release");
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (line.rfind("PRETTY_NAME=", 0) == 0) {
            std::string value = line.substr(12);
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            if (!value.empty())
                return value;
        }
        pos = end + 1;
    }
    return "Linux";
}

class PosixPlatform final : public Platform
{
public:
    ~PosixPlatform() override { releaseNamedMutexes(); }

    void createNamedMutex(const std::string &name) override
    {
        // A lock file in the runtime folder stands for the named mutex. It is held for the life
        // of the process and never examined, so a second instance starts normally.
        std::string folder = envOrEmpty("XDG_RUNTIME_DIR");
        struct stat info
        {
        };
        if (folder.empty() || ::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            folder = "/tmp";
        const std::string path = folder + "/" + name + "-" + std::to_string(::getuid()) + ".lock";
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return;
        (void)::flock(fd, LOCK_SH | LOCK_NB);
        m_mutexFiles.push_back({fd, path});
    }

    void releaseNamedMutexes() override
    {
        // Every instance holds the file with a shared lock; only the last one can take it for
        // itself alone, and removes it. It removes the file it holds only: a file put in its place
        // under that name stays.
        for (const MutexFile &file : m_mutexFiles) {
            struct stat held
            {
            };
            struct stat named
            {
            };
            if (::flock(file.fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(file.fd, &held) == 0 &&
                ::lstat(file.path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
                held.st_ino == named.st_ino)
                ::unlink(file.path.c_str());
            ::close(file.fd);
        }
        m_mutexFiles.clear();
    }

    std::string programPath() override
    {
        std::vector<char> buffer(4096);
        for (;;) {
            const ssize_t size = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
            if (size < 0)
                return {};
            if (static_cast<std::size_t>(size) < buffer.size())
                return std::string(buffer.data(), static_cast<std::size_t>(size));
            buffer.resize(buffer.size() * 2);
        }
    }

    bool isUserAnAdmin() override { return ::geteuid() == 0; }

    bool globalMemoryStatus(MemoryStatus &status) override
    {
        const std::string text = readSmallFile("/proc/meminfo");
        MemoryStatus read;
        if (!meminfoBytes(text, "MemTotal", read.totalPhys) ||
            !meminfoBytes(text, "MemAvailable", read.availPhys))
            return false;
        status = read;
        return true;
    }

    std::uint32_t tickCount() override
    {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const std::uint64_t ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                 static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
        return static_cast<std::uint32_t>(ms);
    }

    bool isFolderWritable(const std::string &folder) override
    {
        // Created exclusively, so a leftover "chk.tmp" makes the probe fail; removed at once, as a
        // delete-on-close file would be.
        const std::string path = folder + "/chk.tmp";
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return false;
        ::unlink(path.c_str());
        ::close(fd);
        return true;
    }

    bool isSharedProgramFolder(const std::string &folder) override
    {
        std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.c_str(), nullptr), &std::free);
        const std::string path = real ? std::string(real.get()) : folder;
        for (const char *system : {"/usr/", "/opt/"}) {
            if (path.rfind(system, 0) == 0)
                return true;
        }
        struct stat info
        {
        };
        return ::stat(path.c_str(), &info) == 0 && info.st_uid != ::geteuid();
    }

    std::string roamingAppDataFolder() override
    {
        const std::string xdg = envOrEmpty("XDG_DATA_HOME");
        if (!xdg.empty() && xdg.front() == '/')
            return xdg;
        std::string home = homeFolder();
        if (home.size() > 1 && home.back() == '/')
            home.pop_back();
        return home + "/.local/share";
    }

    std::uint16_t userDefaultUILanguage() override
    {
        return windowsLangIdFromEnvironment([](const char *name) { return std::getenv(name); });
    }

    std::string userLocaleName() override
    {
        return userLocaleNameFromEnvironment([](const char *name) { return std::getenv(name); });
    }

    std::string machineIdentifier() override
    {
        // The machine id itself never leaves the machine: only Quorvane's keyed hash of it does.
        return appSpecificMachineId();
    }

    OsVersion osVersion() override
    {
        // The distribution's name, the kernel's major.minor as the version and its patch level as
        // the build; Linux has no service packs.
        OsVersion version;
        version.name = osReleaseName();
        version.is64Bit = sizeof(void *) == 8;
        utsname names{};
        if (::uname(&names) == 0) {
            std::sscanf(names.release, "%d.%d.%d", &version.major, &version.minor, &version.build);
            const std::string_view machine(names.machine);
            version.is64Bit = machine.find("64") != std::string_view::npos || machine == "s390x";
        }
        return version;
    }

    bool shellOpen(const std::string &target) override
    {
        return openHandler() ? openHandler()(target) : false;
    }

    Elevation runElevated(const std::string &path) override
    {
        const std::vector<std::string> args = elevationCommand(path);
        std::vector<char *> argv;
        for (const std::string &arg : args)
            argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        // pkexec's standard error comes through a pipe: what it says tells a refusal from a prompt
        // that could not be shown. Everything read is passed on.
        int complaintPipe[2];
        if (::pipe2(complaintPipe, O_CLOEXEC) != 0)
            return Elevation::Failed;
        posix_spawn_file_actions_t actions;
        if (posix_spawn_file_actions_init(&actions) != 0) {
            ::close(complaintPipe[0]);
            ::close(complaintPipe[1]);
            return Elevation::Failed;
        }
        posix_spawn_file_actions_adddup2(&actions, complaintPipe[1], STDERR_FILENO);
        pid_t pid = 0;
        const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(complaintPipe[1]);
        const int readEnd = complaintPipe[0];
        if (spawned != 0) {
            ::close(readEnd);
            return spawned == ENOENT || spawned == EACCES ? Elevation::NoTool : Elevation::Failed;
        }

        // pkexec asks the user through the session's authentication agent (which needs this
        // process alive: pkexec refuses to serve an orphan), then replaces itself with the
        // program. So the copy runs once the process carries the program's name; it has really
        // started when it is still there a moment later. Ending before that is pkexec's answer:
        // 126 when the user dismissed the dialog, 127 when not authorised or when it could not
        // ask at all (its complaints tell which), anything else a failure.
        std::string name = path.substr(path.rfind('/') + 1);
        name = name.substr(0, 15);
        using Clock = std::chrono::steady_clock;
        std::optional<Clock::time_point> startedAt;
        std::string complaints;
        for (;;) {
            // The program is asked to end: the prompt goes (pkexec still runs as this user until
            // it has started the copy), and so does the wait.
            if (terminationRequested()) {
                ::kill(pid, SIGTERM);
                reapLater(pid);
                forwardLater(readEnd);
                return Elevation::Cancelled;
            }
            int status = 0;
            const pid_t ended = ::waitpid(pid, &status, WNOHANG);
            if (ended < 0 && errno == EINTR)
                continue;
            if (ended < 0) {
                forwardLater(readEnd);
                return Elevation::Failed;
            }
            if (ended == pid) {
                readComplaints(readEnd, 0, complaints);
                ::close(readEnd);
                if (startedAt || !WIFEXITED(status))
                    return Elevation::Failed;
                switch (WEXITSTATUS(status)) {
                case 126:
                    return Elevation::Cancelled;
                case 127:
                    return couldNotAsk(complaints) ? Elevation::CannotAsk : Elevation::Refused;
                default:
                    return Elevation::Failed;
                }
            }
            if (!startedAt && processName(pid) == name)
                startedAt = Clock::now();
            if (startedAt && Clock::now() - *startedAt >= ElevatedCopyGrace) {
                // The copy outlives this instance; until then nothing is left as a zombie.
                reapLater(pid);
                forwardLater(readEnd);
                return Elevation::Started;
            }
            // Waits a moment, or less when pkexec has something to say.
            readComplaints(readEnd, 50, complaints);
        }
    }

    bool restartDelayed(const std::string &path, const std::string &dataFolder) override
    {
        (void)dataFolder;
        // The child waits one second, so that this instance has ended, then becomes the program
        // again. The path is an argument of execv, never part of a shell command.
        const pid_t pid = ::fork();
        if (pid < 0)
            return false;
        if (pid == 0) {
            ::setsid();
            timespec second{1, 0};
            while (::nanosleep(&second, &second) < 0 && errno == EINTR) {
            }
            char *const argv[] = {const_cast<char *>(path.c_str()), nullptr};
            ::execv(path.c_str(), argv);
            ::_exit(127);
        }
        return true;
    }

    bool assessmentNeedsElevation() override { return false; }

    std::string assessmentCommand() override
    {
        // The assessment program lies beside this one; its path is quoted for the shell.
        std::string folder = programPath();
        folder = folder.substr(0, folder.rfind('/') + 1);
        std::string quoted = "'";
        for (const char c : folder + "memassess") {
            if (c == '\'')
                quoted += "'\\''";
            else
                quoted += c;
        }
        return quoted + "' mem";
    }

    bool runConsoleCommand(const std::string &command, const std::string &workingFolder,
                           const OutputSink &sink) override
    {
        // One pipe carries both standard output and standard error, in the order the child writes
        // them; standard input stays this program's own. The pipe's own ends are closed on exec,
        // so that only the child's copies on 1 and 2 keep the write side open: the read loop ends
        // when the child and everything it started have closed them.
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        if (posix_spawn_file_actions_init(&actions) != 0) {
            ::close(ends[0]);
            ::close(ends[1]);
            return false;
        }
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
        if (!workingFolder.empty())
            posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
        // The command and everything it starts form a process group of their own, so that a
        // request to end this program ends all of them together.
        posix_spawnattr_t attributes;
        if (posix_spawnattr_init(&attributes) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            ::close(ends[0]);
            ::close(ends[1]);
            return false;
        }
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        char *const argv[] = {const_cast<char *>("/bin/sh"), const_cast<char *>("-c"),
                              const_cast<char *>(command.c_str()), nullptr};
        pid_t pid = 0;
        // A folder that cannot be entered is reported here, as a failed start.
        const int started = posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv, environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        if (started != 0) {
            ::close(ends[0]);
            return false;
        }

        // Reaps the child and closes the read end however the loop is left, a throwing sink
        // included.
        struct Finish
        {
            int fd;
            pid_t pid;
            ~Finish()
            {
                ::close(fd);
                int status = 0;
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
            }
        } finish{ends[0], pid};

        // Read as the output comes, looking at least every 50 ms whether the program is asked
        // to end: the command is then ended, and the wait with it.
        char buffer[256];
        pollfd output{ends[0], POLLIN, 0};
        for (;;) {
            if (terminationRequested()) {
                ::kill(-pid, SIGTERM);
                break;
            }
            const int ready = ::poll(&output, 1, 50);
            if (ready < 0 && errno != EINTR)
                break;
            if (ready <= 0)
                continue;
            const ssize_t got = ::read(ends[0], buffer, 255);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            sink(buffer, static_cast<std::size_t>(got));
        }
        return true;
    }

    void messageBeep() override
    {
        if (beepHandler())
            beepHandler()();
    }

private:
    struct MutexFile
    {
        int fd;
        std::string path;
    };
    std::vector<MutexFile> m_mutexFiles;
};

} // namespace

std::string homeFolder()
{
    std::string home = envOrEmpty("HOME");
    if (!home.empty())
        return home;
    if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

std::unique_ptr<Platform> createNative()
{
    return std::make_unique<PosixPlatform>();
}

std::string programFileName(const std::string &name)
{
    return name;
}

void setBeepHandler(std::function<void()> handler)
{
    beepHandler() = std::move(handler);
}

void setOpenHandler(std::function<bool(const std::string &target)> handler)
{
    openHandler() = std::move(handler);
}

} // namespace platform
