// A test double of the operating-system layer: fixed answers that a test sets, and a record of
// every program it was asked to start, so that no test opens a browser, elevates or restarts.
#pragma once

#include "platform/platform.h"

#include <string>
#include <vector>

class FakePlatform : public platform::Platform
{
public:
    // Installs itself as the current platform object for its lifetime.
    FakePlatform();
    ~FakePlatform() override;
    FakePlatform(const FakePlatform &) = delete;
    FakePlatform &operator=(const FakePlatform &) = delete;

    // Answers.
    // The built program (it carries the real version record) when the test environment names its
    // folder, so that a window created with the double gets its identity as the real one does.
    std::string program = defaultProgram();
    bool admin = false;
    bool memoryOk = true;
    platform::MemoryStatus memory{17179869184ull, 8321499136ull};
    std::uint32_t tick = 0;
    int writableAnswer = -1; // -1: probe the real folder; 0: not writable; 1: writable
    int sharedAnswer = -1;   // -1: ask the real platform; 0: the user's own folder; 1: shared
    std::string appData = "/tmp/quorvane-fake-appdata";
    std::uint16_t uiLanguage = 1033;
    std::string localeName = "en-US";
    std::string machineId = "{00000000-0000-0000-0000-000000000000}";
    bool machineIdFails = false; // the stored identifier is not text: machineIdentifier() throws
    platform::OsVersion os{"Debian GNU/Linux 12 (bookworm)", 6, 1, 0, 0, true};
    bool openSucceeds = true;
    platform::Elevation elevation = platform::Elevation::Started;
    bool restartSucceeds = true;
    bool restartFileFails = false; // restartDelayed throws as when its helper file cannot be written
    bool needsElevation = false;
    std::string assessment = "memassess mem";
    bool consoleStarts = true;
    std::vector<std::string> consoleOutput; // pieces handed to the sink, in order

    // Records.
    std::vector<std::string> mutexes;
    std::vector<std::string> opened;
    std::vector<std::string> elevated;
    std::vector<std::string> restarted;
    std::vector<std::string> consoleCommands;
    std::vector<std::string> consoleFolders;
    std::vector<std::string> probedFolders;
    int beeps = 0;

    void createNamedMutex(const std::string &name) override { mutexes.push_back(name); }
    void releaseNamedMutexes() override { mutexes.clear(); }
    std::string programPath() override { return program; }
    bool isUserAnAdmin() override { return admin; }
    bool globalMemoryStatus(platform::MemoryStatus &status) override;
    std::uint32_t tickCount() override { return tick; }
    bool isFolderWritable(const std::string &folder) override;
    bool isSharedProgramFolder(const std::string &folder) override;
    std::string roamingAppDataFolder() override { return appData; }
    std::uint16_t userDefaultUILanguage() override { return uiLanguage; }
    std::string userLocaleName() override { return localeName; }
    std::string machineIdentifier() override;
    platform::OsVersion osVersion() override { return os; }
    bool shellOpen(const std::string &target) override;
    platform::Elevation runElevated(const std::string &path) override;
    bool restartDelayed(const std::string &path, const std::string &dataFolder) override;
    bool assessmentNeedsElevation() override { return needsElevation; }
    std::string assessmentCommand() override { return assessment; }
    bool runConsoleCommand(const std::string &command, const std::string &workingFolder,
                           const platform::OutputSink &sink) override;
    void messageBeep() override { ++beeps; }

private:
    static std::string defaultProgram();
    std::unique_ptr<platform::Platform> m_native;
};
