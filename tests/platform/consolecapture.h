// Running a console command through the platform layer and keeping what it wrote, piece by piece.
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <string>
#include <vector>

struct Captured
{
    bool started = false;
    std::string text;
    std::vector<std::size_t> pieces; // the size of every piece handed over, in order
};

// Runs `command` in `folder` through the current platform's command interpreter.
inline Captured runCaptured(const std::string &command, const std::string &folder = "/")
{
    Captured captured;
    captured.started =
        platform::current().runConsoleCommand(command, folder, [&](const char *data, std::size_t size) {
            captured.text.append(data, size);
            captured.pieces.push_back(size);
        });
    return captured;
}
