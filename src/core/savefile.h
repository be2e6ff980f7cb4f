// Replacing a file whole, for every file the program writes in one piece: a saved export or
// report, the report history when a run is deleted, the settings file.
#pragma once

#include "platform/filesystem.h"

#include <QByteArrayView>
#include <QString>

#include <functional>

class QFile;

// Writes `bytes` to the file at `path` so that the file is either replaced whole or stays exactly
// as it was. The bytes go to a new file beside the target; every write is checked, the new file is
// written through to the disk, and only then does it take the target's place in one step. A full
// disk or any other failure removes the new file and leaves the target untouched. A replaced file
// keeps its permissions; a new one gets the system's default ones.
//
// A symbolic link at `path`, or a chain of them, is followed to its final name, which is written
// (the link stays a link); so is a link at any folder of the path (see trustedFileName). In a folder that
// everyone may write to and that has the sticky bit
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

// As saveWholeFile, with the bytes handed over in pieces by `produce`, which calls its argument for
// each piece in turn (false when the piece could not be written) and returns empty text when it has
// handed over everything, or the reason it could not. For contents too large to hold at once.
bool saveWholeFileFrom(const QString &path,
                       const std::function<QString(const std::function<bool(QByteArrayView)> &)> &produce,
                       QString *reason = nullptr);

// The name the file at `path` has once every symbolic link on the way has been followed, at any
// component of the path (a folder link as much as a link at the file's own name), under the rule
// saveWholeFile follows a link by: a link another user put into a shared sticky folder is refused.
// The file itself need not exist. Empty when a link is refused or the links go round, with the
// reason in `reason` when it is given. Every file the program reads or writes outside its own
// settings goes through here first, so that a planted folder link is no way into the user's files.
QString trustedFileName(const QString &path, QString *reason = nullptr);

// Opens `file` on the file at `path` for `purpose`: through trustedFileName, and then only as a
// regular file, without waiting for anything (platform::openRegularFile: a pipe or device in its
// place is refused). False with the reason when it cannot be opened.
bool openTrustedFile(QFile &file, const QString &path, platform::OpenFor purpose, QString *reason = nullptr);
