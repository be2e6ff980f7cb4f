// Replacing a file whole, for every file the program writes in one piece: a saved export or
// report, the report history when a run is deleted, the settings file.
#pragma once

#include <QByteArrayView>
#include <QString>

// Writes `bytes` to the file at `path` so that the file is either replaced whole or stays exactly
// as it was. The bytes go to a new file beside the target; every write is checked, the new file is
// written through to the disk, and only then does it take the target's place in one step. A full
// disk or any other failure removes the new file and leaves the target untouched. A replaced file
// keeps its permissions; a new one gets the system's default ones.
//
// A symbolic link at `path`, or a chain of them, is followed to its final name, which is written
// (the link stays a link). In a folder that everyone may write to and that has the sticky bit
// (/tmp), a link is followed only when it belongs to the user or to the folder's owner, as the
// kernel's protection of such folders (fs.protected_symlinks) has it: otherwise a link that another
// user put there could make the program replace a file the user never chose. That holds whether or
// not the system itself enforces the rule.
//
// Only a regular file is replaced: a folder, pipe, socket or device at the final name, or an
// existing file that the user may not write, is refused and left alone.
//
// Returns true when the file is in place. Otherwise false, with the reason (an English sentence,
// the system's own text where the system failed) in `reason` when it is given.
bool saveWholeFile(const QString &path, QByteArrayView bytes, QString *reason = nullptr);
