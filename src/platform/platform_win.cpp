// Windows implementation of the operating-system layer: the Win32 and shell calls themselves.
//
// Texts cross the interface as UTF-8 and are converted to and from UTF-16 here; every call is the
// wide-character ("W") form.
#include "platform/platform.h"
#include "platform/restartbatch.h"
#include "platform/winstrings.h"
#include "platform/winversionname.h"

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <vector>

namespace platform {

namespace {

std::function<void()> &beepHandler()
{
    static std::function<void()> handler;
    return handler;
}

// A handle closed when it goes out of scope.
class Handle
{
public:
    explicit Handle(HANDLE handle = nullptr) : m_handle(handle) {}
    ~Handle() { reset(); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    HANDLE get() const { return m_handle; }
    HANDLE *receive()
    {
        reset();
        return &m_handle;
    }
    void reset()
    {
        if (m_handle && m_handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_handle);
        m_handle = nullptr;
    }

private:
    HANDLE m_handle;
};

// The real version of the system. GetVersionExW answers what the program's manifest allows it to
// know, so the version comes from the kernel's own RtlGetVersion.
bool realVersion(RTL_OSVERSIONINFOEXW &info)
{
    info = {};
    info.dwOSVersionInfoSize = sizeof info;
    using RtlGetVersionFunction = LONG(WINAPI *)(RTL_OSVERSIONINFOEXW *);
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    if (!ntdll)
        return false;
    const auto rtlGetVersion = reinterpret_cast<RtlGetVersionFunction>(
        reinterpret_cast<void *>(::GetProcAddress(ntdll, "RtlGetVersion")));
    return rtlGetVersion && rtlGetVersion(&info) == 0;
}

bool systemIs64Bit()
{
#if defined(_WIN64)
    return true;
#else
    // A 32-bit program runs on a 64-bit system through WOW64.
    BOOL wow64 = FALSE;
    return ::IsWow64Process(::GetCurrentProcess(), &wow64) && wow64;
#endif
}

class WindowsPlatform final : public Platform
{
public:
    ~WindowsPlatform() override { releaseNamedMutexes(); }

    void createNamedMutex(const std::string &name) override
    {
        // Default security, not initially owned; the handle is kept and never examined, so
        // ERROR_ALREADY_EXISTS from a second instance changes nothing.
        if (const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, toWide(name).c_str()))
            m_mutexes.push_back(mutex);
    }

    void releaseNamedMutexes() override
    {
        // The system removes a named mutex with its last handle.
        for (const HANDLE mutex : m_mutexes)
            ::CloseHandle(mutex);
        m_mutexes.clear();
    }

    std::string programPath() override
    {
        std::wstring buffer(MAX_PATH, L'\0');
        for (;;) {
            const DWORD size =
                ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
            if (size == 0)
                return {};
            if (size < buffer.size()) {
                buffer.resize(size);
                return toUtf8(buffer);
            }
            buffer.resize(buffer.size() * 2);
        }
    }

    bool isUserAnAdmin() override { return ::IsUserAnAdmin() != FALSE; }

    bool globalMemoryStatus(MemoryStatus &status) override
    {
        MEMORYSTATUSEX record{};
        record.dwLength = sizeof record; // 64
        if (!::GlobalMemoryStatusEx(&record))
            return false;
        status.totalPhys = record.ullTotalPhys;
        status.availPhys = record.ullAvailPhys;
        return true;
    }

    std::uint32_t tickCount() override { return ::GetTickCount(); }

    bool isFolderWritable(const std::string &folder) override
    {
        // Created only if it does not exist yet, with no sharing, marked temporary and deleted when
        // closed: a leftover "chk.tmp" makes the probe fail, and none is left behind.
        const std::wstring path = toWide(folder) + L"\\chk.tmp";
        const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        ::CloseHandle(file);
        return true;
    }

    bool isSharedProgramFolder(const std::string &folder) override
    {
        // The program-files folders of both word sizes; the comparison ignores case, as the file
        // system does.
        std::wstring path = toWide(folder);
        for (wchar_t &c : path) {
            if (c == L'/')
                c = L'\\';
        }
        for (const int id : {CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86}) {
            wchar_t programFiles[MAX_PATH] = {};
            if (FAILED(::SHGetFolderPathW(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, programFiles)))
                continue;
            const std::wstring prefix = std::wstring(programFiles) + L"\\";
            if (path.size() >= prefix.size() &&
                ::CompareStringOrdinal(path.c_str(), static_cast<int>(prefix.size()), prefix.c_str(),
                                       static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL)
                return true;
        }
        return false;
    }

    std::string roamingAppDataFolder() override
    {
        wchar_t path[MAX_PATH] = {};
        if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path)))
            return {};
        return toUtf8(path);
    }

    std::uint16_t userDefaultUILanguage() override { return ::GetUserDefaultUILanguage(); }

    std::string userLocaleName() override
    {
        // The thread's locale as ISO 639 language and ISO 3166 country ("en-US"); LOCALE_SNAME would
        // add a script ("sr-Latn-RS"), which the web service does not expect.
        LCID locale = ::GetThreadLocale();
        if (locale == 0)
            locale = MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT);
        wchar_t language[16] = {};
        wchar_t country[16] = {};
        if (!::GetLocaleInfoW(locale, LOCALE_SISO639LANGNAME, language, 16) ||
            !::GetLocaleInfoW(locale, LOCALE_SISO3166CTRYNAME, country, 16) || !language[0] || !country[0])
            return "xx";
        return toUtf8(std::wstring(language) + L"-" + country);
    }

    std::string machineIdentifier() override
    {
        // The 64-bit view, so that a 32-bit build reads the same value and not a redirected copy.
        HKEY key = nullptr;
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", 0,
                            KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
            return {};
        struct CloseKey
        {
            HKEY key;
            ~CloseKey() { ::RegCloseKey(key); }
        } closeKey{key};

        DWORD type = 0;
        DWORD size = 0;
        LSTATUS status = ::RegQueryValueExW(key, L"MachineGuid", nullptr, &type, nullptr, &size);
        if (status == ERROR_FILE_NOT_FOUND)
            return {};
        if (status != ERROR_SUCCESS)
            return {};
        if (type != REG_SZ && type != REG_EXPAND_SZ)
            throw OsError(ERROR_INVALID_DATATYPE,
                          "MachineGuid: " + windowsErrorMessage(ERROR_INVALID_DATATYPE));
        // The value may lack its terminating zero: room for one more character, zeroed.
        std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
        DWORD bytes = size;
        status = ::RegQueryValueExW(key, L"MachineGuid", nullptr, &type,
                                    reinterpret_cast<BYTE *>(text.data()), &bytes);
        if (status != ERROR_SUCCESS)
            return {};
        return toUtf8(std::wstring(text.data()));
    }

    OsVersion osVersion() override
    {
        OsVersion version;
        version.is64Bit = systemIs64Bit();
        RTL_OSVERSIONINFOEXW info;
        if (!realVersion(info)) {
            version.name = "Windows";
            return version;
        }
        version.major = static_cast<int>(info.dwMajorVersion);
        version.minor = static_cast<int>(info.dwMinorVersion);
        version.build = static_cast<int>(info.dwBuildNumber);
        version.servicePackMajor = info.wServicePackMajor;
        version.name = windowsProductName(version.major, version.minor, version.build,
                                          info.wProductType != VER_NT_WORKSTATION);
        return version;
    }

    bool shellOpen(const std::string &target) override
    {
        // The desktop window as owner and a show flag of 0, as every web link of the program.
        const HINSTANCE result =
            ::ShellExecuteW(::GetDesktopWindow(), L"open", toWide(target).c_str(), nullptr, nullptr, SW_HIDE);
        return reinterpret_cast<INT_PTR>(result) > 32;
    }

    Elevation runElevated(const std::string &path) override
    {
        // The shell returns once the user has answered the system's prompt and the copy started.
        const HINSTANCE result =
            ::ShellExecuteW(nullptr, L"runas", toWide(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        if (reinterpret_cast<INT_PTR>(result) > 32)
            return Elevation::Started;
        return ::GetLastError() == ERROR_CANCELLED ? Elevation::Cancelled : Elevation::Failed;
    }

    bool restartDelayed(const std::string &path, const std::string &dataFolder) override
    {
        // "start.bat" in the data folder, in the ANSI code page, replaced when it exists; the shell
        // opens it hidden, and the command interpreter waits a second and starts the program.
        std::string folder = dataFolder;
        if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
            folder += '\\';
        const std::wstring batch = toWide(folder + "start.bat");
        RTL_OSVERSIONINFOEXW info;
        const bool withTimeout = !realVersion(info) || info.dwMajorVersion > 5;
        const std::string script = restartBatchText(toAnsi(toWide(path)), withTimeout);
        // A batch file that cannot be written is reported to the caller, which keeps the program
        // running: nothing would start it again.
        const HANDLE file = ::CreateFileW(batch.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD code = ::GetLastError();
            throw OsError(code, windowsErrorMessage(code));
        }
        DWORD written = 0;
        const BOOL ok =
            ::WriteFile(file, script.data(), static_cast<DWORD>(script.size()), &written, nullptr);
        const DWORD code = ok ? ERROR_WRITE_FAULT : ::GetLastError();
        ::CloseHandle(file);
        if (!ok || written != script.size())
            throw OsError(code, windowsErrorMessage(code));
        const std::wstring workingFolder = toWide(folder);
        const HINSTANCE result =
            ::ShellExecuteW(nullptr, L"open", batch.c_str(), nullptr, workingFolder.c_str(), SW_HIDE);
        return reinterpret_cast<INT_PTR>(result) > 32;
    }

    bool assessmentNeedsElevation() override { return !isUserAnAdmin(); }

    std::string assessmentCommand() override { return "winsat mem"; }

    bool runConsoleCommand(const std::string &command, const std::string &workingFolder,
                           const OutputSink &sink) override
    {
        // An inheritable anonymous pipe with the default buffer size: the child writes its standard
        // output and standard error into it, its standard input is the program's own.
        SECURITY_ATTRIBUTES security{};
        security.nLength = sizeof security; // 24
        security.lpSecurityDescriptor = nullptr;
        security.bInheritHandle = TRUE;
        Handle readEnd;
        Handle writeEnd;
        if (!::CreatePipe(readEnd.receive(), writeEnd.receive(), &security, 0))
            return false;

        STARTUPINFOW startup{};
        startup.cb = sizeof startup; // 104
        startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
        startup.wShowWindow = SW_HIDE;
        startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = writeEnd.get();
        startup.hStdError = writeEnd.get();

        // CreateProcessW may write into the command line: it must be a modifiable buffer.
        std::wstring commandLine = L"cmd.exe /C " + toWide(command);
        const std::wstring folder = toWide(workingFolder);
        PROCESS_INFORMATION process{};
        const BOOL started = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                              folder.empty() ? nullptr : folder.c_str(), &startup, &process);
        // Our copy of the write end goes at once, started or not: the reads below end when the
        // child and everything it started have closed theirs.
        writeEnd.reset();
        if (!started)
            return false;
        const Handle processHandle(process.hProcess);
        const Handle threadHandle(process.hThread);

        char buffer[256];
        for (;;) {
            DWORD got = 0;
            if (!::ReadFile(readEnd.get(), buffer, 255, &got, nullptr) || got == 0)
                break;
            buffer[got] = '\0';
            sink(buffer, got);
        }
        ::WaitForSingleObject(process.hProcess, INFINITE);
        return true;
    }

    void messageBeep() override { ::MessageBeep(MB_OK); }

private:
    std::vector<HANDLE> m_mutexes;
};

} // namespace

std::unique_ptr<Platform> createNative()
{
    return std::make_unique<WindowsPlatform>();
}

std::string programFileName(const std::string &name)
{
    return name + ".exe";
}

void setBeepHandler(std::function<void()> handler)
{
    // Windows beeps by itself (MessageBeep); the handler is kept for symmetry with other systems.
    beepHandler() = std::move(handler);
}

void setOpenHandler(std::function<bool(const std::string &target)> handler)
{
    // The shell opens addresses and files by itself (ShellExecuteW "open").
    (void)handler;
}

} // namespace platform
