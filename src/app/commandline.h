// What the command line can ask before any window exists: the help and the version, answered on
// the terminal without a display. Every other argument is ignored, as the program takes none.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

enum class CommandLineRequest { Run, Help, Version };

// The first of "--help" (or "-h") and "--version" among the arguments (the program's name
// excluded); Run when neither is there.
CommandLineRequest parseCommandLine(const QStringList &arguments);

// "Usage: ..." with the options, ending in a line break.
QString commandLineHelp();
// The product's name and version as the About window shows them ("Quorvane 1.6"), then its
// copyright line, from the version record of the program file at `programPath`.
QString commandLineVersion(const QString &programPath);

// Whether the windows have somewhere to appear: a display named in the environment (`variable`
// reads it), or a platform the user chose for Qt in QT_QPA_PLATFORM. Qt's own "-platform" option
// is ignored like every other argument.
bool displayAvailable(const std::function<QByteArray(const char *)> &variable);

// Answers --help and --version on standard output (exit code 0, or 1 with one line on standard
// error when the answer cannot be written: a closed output, a full disk), and refuses to start
// without a display with one line on standard error. Returns the exit code when the program is
// done, nothing when the windows may start.
std::optional<int> answerCommandLine(int argc, char **argv);

// While `on`, Qt's messages are held back, and its fatal one about the platform plugin (no display
// could be opened) ends the program with exit code 1 and the one line of displayUnreachableLine()
// alone. Turned off, the held messages are given out as they would have been.
void quietPlatformStart(bool on);
// "quorvane: cannot open the graphical display ..." naming the display of `variable`, with a line
// break.
QString displayUnreachableLine(const std::function<QByteArray(const char *)> &variable);
