// The operating-system layer: the few OS services that Qt does not cover.
//
// Plain C++ without Qt, so that the Windows half builds with mingw-w64 as well. Texts cross this
// interface as UTF-8 std::string; the Windows implementation converts them to and from UTF-16.
// Windows and logic reach the OS only through `platform::current()`, which tests replace with a
// double (see tests/support/fakeplatform.h) so that no test opens a browser, elevates or restarts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace platform {

// The two figures of the system's memory status that the program shows.
struct MemoryStatus
{
    std::uint64_t totalPhys = 0;
    std::uint64_t availPhys = 0;
};

// What the system says about itself, for the one-line description the web service receives.
struct OsVersion
{
    std::string name; // "Windows 10", "Debian GNU/Linux 12 (bookworm)"
    int major = 0;
    int minor = 0;
    int build = 0;
    int servicePackMajor = 0; // 0 when no service pack is installed
    bool is64Bit = true;      // the system's word size, not the program's
};

// An operating-system failure: the system's error code and its text.
class OsError : public std::runtime_error
{
public:
    OsError(std::uint32_t code, const std::string &message) : std::runtime_error(message), m_code(code) {}
    std::uint32_t code() const noexcept { return m_code; }

private:
    std::uint32_t m_code;
};

// Receives console output as it arrives, in pieces of at most 255 bytes, in the system's 8-bit
// encoding (the caller converts it).
using OutputSink = std::function<void(const char *data, std::size_t size)>;

// How an attempt to start the program again with administrator rights ended.
enum class Elevation {
    Started,   // the elevated copy runs
    NoTool,    // the system offers no way to elevate (no pkexec on Linux)
    Cancelled, // the user dismissed the authentication
    Refused,   // the user may not have administrator rights, or failed to authenticate
    CannotAsk, // the system could not ask the user (no authentication agent, no polkit service)
    Failed,    // the elevation tool failed, or the elevated copy ended at once
};

class Platform
{
public:
    virtual ~Platform() = default;

    // --- The running program -------------------------------------------------------------
    // Creates (or opens) a process-wide named mutex and keeps it until the process ends. Whether
    // another process holds the same name is not reported: nothing depends on it.
    virtual void createNamedMutex(const std::string &name) = 0;
    // Lets go of every named mutex of this process, at its normal end. Where a mutex is a file (the
    // lock file on Linux), the file goes too unless another process still holds it, so that the
    // last instance to end leaves nothing behind. Creating one again afterwards is allowed.
    virtual void releaseNamedMutexes() = 0;
    // Full path of the running program's file, links resolved.
    virtual std::string programPath() = 0;
    // Whether the user runs the program with administrator rights.
    virtual bool isUserAnAdmin() = 0;

    // --- Memory and time -----------------------------------------------------------------
    // Fills `status`; false when the system could not be asked.
    virtual bool globalMemoryStatus(MemoryStatus &status) = 0;
    // Milliseconds since an arbitrary start, as a 32-bit counter that wraps like GetTickCount.
    virtual std::uint32_t tickCount() = 0;

    // --- Files and folders ---------------------------------------------------------------
    // Probes `folder` (no trailing separator) by creating "chk.tmp" in it exclusively as a
    // temporary file that disappears when closed. True only when the file could be created.
    virtual bool isFolderWritable(const std::string &folder) = 0;
    // Whether `folder` (no trailing separator) holds a program installed for every user, whose
    // files the program never adds to even where it may write (as root, or elevated): on Linux a
    // folder under /usr or /opt, or one another user owns; on Windows one under Program Files.
    virtual bool isSharedProgramFolder(const std::string &folder) = 0;
    // The user's roaming application-data folder (XDG data home on Linux), no trailing separator.
    virtual std::string roamingAppDataFolder() = 0;

    // --- Language and the description of the client --------------------------------------
    // The user's display language as a Windows language identifier (1031 for German, Germany).
    virtual std::uint16_t userDefaultUILanguage() = 0;
    // The user's formats locale (LC_TIME on Linux) as "ll-CC" ("de-DE"); "en-US" when the system
    // reports none, "xx" when it is unknown.
    virtual std::string userLocaleName() = 0;
    // An identifier of this machine, stable across runs: on Windows the system's machine GUID as
    // stored, on Linux an identifier derived from the machine id (see machineid.h). Empty when the
    // machine has none or it cannot be read; throws OsError only when the stored value is not text.
    virtual std::string machineIdentifier() = 0;
    // The system's name, version, build, service pack and word size.
    virtual OsVersion osVersion() = 0;

    // --- Other programs ------------------------------------------------------------------
    // Opens a web address or a file with the desktop's default handler; false on failure.
    virtual bool shellOpen(const std::string &target) = 0;
    // Starts `programPath` again with administrator rights, without arguments, and returns once the
    // elevated copy runs or it is clear that it will not. Blocks while the system asks the user to
    // authenticate, so callers keep their window alive by calling it off their event loop. A
    // request to end the program (terminationRequested) ends the prompt and gives Cancelled.
    virtual Elevation runElevated(const std::string &programPath) = 0;
    // Starts `programPath` again after about one second, without arguments, detached from this
    // process (which is about to end). `dataFolder` is where a helper file may be written (the
    // batch file on Windows, see restartbatch.h); throws OsError when that file cannot be written,
    // and nothing is started then. False when the start itself fails.
    virtual bool restartDelayed(const std::string &programPath, const std::string &dataFolder) = 0;
    // Whether the system memory assessment needs administrator rights that the user lacks.
    virtual bool assessmentNeedsElevation() = 0;
    // The command line that runs the system memory assessment ("winsat mem" on Windows).
    virtual std::string assessmentCommand() = 0;
    // Runs `command` through the system's command interpreter in `workingFolder` with standard
    // output and error on one pipe, passing the output to `sink` as it arrives, and waits for the
    // end without a limit, unless the program is asked to end (terminationRequested): the command
    // is then ended. False when the command could not be started (nothing reaches `sink`).
    virtual bool runConsoleCommand(const std::string &command, const std::string &workingFolder,
                                   const OutputSink &sink) = 0;
    // The system's default beep.
    virtual void messageBeep() = 0;
};

// The platform object in use: the native one unless a test installed another.
Platform &current();
// Installs `replacement` (not owned) as the platform object; nullptr restores the native one.
void setCurrent(Platform *replacement);
// The native implementation of this system.
std::unique_ptr<Platform> createNative();

// The file name of a program of this package on this system, from its plain name: "memassess" on
// Linux, "memassess.exe" on Windows.
std::string programFileName(const std::string &name);

// On Linux the beep belongs to the window system, which this layer does not know: the program
// installs a handler (the toolkit's beep) at start-up.
void setBeepHandler(std::function<void()> handler);
// Likewise, opening web addresses and files belongs to the desktop (its portal in a sandbox): the
// program installs the toolkit's opener at start-up. Without one, shellOpen() fails on Linux;
// Windows opens them with its shell and keeps the handler unused.
void setOpenHandler(std::function<bool(const std::string &target)> handler);

// Requests from outside to end the program (SIGTERM, SIGINT and SIGHUP on Linux, as sent by a
// session manager, `kill` or Ctrl+C): after the first call they no longer end the process on the
// spot; each one makes a byte readable on the returned descriptor instead, so that the event loop
// can close the program in order. Further calls return the same descriptor. -1 where the system
// has no such requests (Windows sends a window a close message instead) or the descriptor cannot
// be made.
int watchTerminationRequests();
// Takes the pending bytes off the descriptor, so that it does not stay readable.
void acknowledgeTerminationRequests();
// Whether a request to end has come since the watch began; it stays set, as the program is ending.
// Waits of this layer that could last (the elevation prompt, a console command) give up once it
// is set, ending what they wait for, so that the program ends promptly whatever it waited for.
// Safe to ask from any thread.
bool terminationRequested();

} // namespace platform
