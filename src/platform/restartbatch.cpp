/*
 * Puts the batch file together as one string in memory, touching no file; the version-based
 * function only decides whether the waiting line goes in.
 */
#include "platform/restartbatch.h"

namespace platform {

std::string restartBatchText(const std::string &ansiPath, bool withTimeout)
{
    std::string text = "@ECHO OFF\r\n"
                       "ECHO This file was created automatically to restart the program.\r\n"
                       "ECHO It is safe to delete this file.\r\n";
    if (withTimeout)
        text += "timeout 1\r\n";
    text += '"';
    for (const char c : ansiPath) {
        // A path C:\50%\a.exe is written as "C:\50%%\a.exe".
        if (c == '%')
            text += '%';
        text += c;
    }
    text += "\"\r\n";
    return text;
}

std::string restartBatchFile(const std::string &ansiPath, int osMajorVersion)
{
    return restartBatchText(ansiPath, osMajorVersion > 5);
}

} // namespace platform
