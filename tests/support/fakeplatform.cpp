/*
 * Answers operating-system calls from fields that a test sets, and keeps requests in vectors that
 * the test reads back. The two folder questions go to a native platform object while their answer
 * field is negative. Opening, elevating, restarting and console commands start no process here.
 */
#include "support/fakeplatform.h"

#include "support/builtprogram.h"

#include <cstdlib>

std::string FakePlatform::defaultProgram()
{
    const char *folder = std::getenv("QUORVANE_PROGRAM_DIR");
    // An empty variable counts as unset; the fallback path is not checked for existence.
    return folder && *folder ? std::string(folder) + '/' + ProgramFileName
                             : std::string("/opt/quorvane/quorvane");
}

FakePlatform::FakePlatform() : m_native(platform::createNative())
{
    platform::setCurrent(this);
}

FakePlatform::~FakePlatform()
{
    // Clears the current object instead of restoring an earlier one, so the lifetimes of two
    // doubles must not overlap.
    platform::setCurrent(nullptr);
}

bool FakePlatform::globalMemoryStatus(platform::MemoryStatus &status)
{
    // On failure the caller's status stays untouched.
    if (!memoryOk)
        return false;
    status = memory;
    return true;
}

bool FakePlatform::isFolderWritable(const std::string &folder)
{
    // Recorded before the answer is chosen, so probes with a fixed answer count too.
    probedFolders.push_back(folder);
    if (writableAnswer >= 0)
        return writableAnswer == 1;
    return m_native->isFolderWritable(folder);
}

bool FakePlatform::isSharedProgramFolder(const std::string &folder)
{
    if (sharedAnswer >= 0)
        return sharedAnswer == 1;
    return m_native->isSharedProgramFolder(folder);
}

std::string FakePlatform::machineIdentifier()
{
    if (machineIdFails)
        throw platform::OsError(13, "The machine identifier is not stored as text");
    return machineId;
}

bool FakePlatform::shellOpen(const std::string &target)
{
    opened.push_back(target);
    return openSucceeds;
}

platform::Elevation FakePlatform::runElevated(const std::string &path)
{
    elevated.push_back(path);
    return elevation;
}

bool FakePlatform::restartDelayed(const std::string &path, const std::string &dataFolder)
{
    // Throws before recording, whereas a false restartSucceeds still leaves an entry: "/a/prog"
    // with "/d/" becomes "/a/prog|/d/".
    if (restartFileFails)
        throw platform::OsError(5, "Cannot create " + dataFolder + "start.bat: Access is denied.");
    restarted.push_back(path + "|" + dataFolder);
    return restartSucceeds;
}

bool FakePlatform::runConsoleCommand(const std::string &command, const std::string &workingFolder,
                                     const platform::OutputSink &sink)
{
    consoleCommands.push_back(command);
    consoleFolders.push_back(workingFolder);
    // A refused start is already recorded, but the sink gets nothing.
    if (!consoleStarts)
        return false;
    for (const std::string &piece : consoleOutput)
        sink(piece.data(), piece.size());
    return true;
}
