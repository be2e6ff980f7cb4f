#include "platform/restartbatch.h"

namespace platform {

std::string restartBatchFile(const std::string &programPath, int osMajorVersion)
{
    std::string text = "@ECHO OFF\r\n"
                       "ECHO This file was created automatically to restart the program.\r\n"
                       "ECHO It is safe to delete this file.\r\n";
    if (osMajorVersion > 5)
        text += "timeout 1\r\n";
    text += '"' + programPath + "\"\r\n";
    return text;
}

} // namespace platform
