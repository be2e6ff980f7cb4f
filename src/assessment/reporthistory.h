// The kept memory reports: one JSON document per line (JSON Lines) in a file of the data folder.
//
// A finished report is appended as one line with one write, so a crash leaves at worst a last line
// cut short, never a changed earlier one; such a line, or one of a newer schema, is skipped when the
// history is read, with a note, and is kept in the file as it is; an append that fails part of the
// way (a full disk) takes its part back. Deleting a run rewrites the file whole (core/savefile.h),
// so a failed rewrite leaves the old file as it was.
//
// Several instances of the program may share one data folder: an append and a delete each hold the
// history's lock (the file's name with ".lock", core/filelock.h) from their first read to their last
// write, so that a delete's rewrite never throws away a run appended meanwhile. Reading takes no
// lock: the file is only ever appended to, or replaced whole in one step.
//
// The file is opened only as a regular file reached through no link that another user planted, at
// any part of its path (core/savefile.h), and never in a way that waits: a pipe or device under its
// name is refused. A history larger than HistoryReadBytes is read in part (its newest runs), with a
// note.
//
// Threads: every function may run on any thread, and may wait for the lock (HistoryLockWait): never
// on the interface thread.
#pragma once

#include "assessment/memoryreport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

// A history file that could not be read or written. what() names the file and the reason.
class HistoryError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct HistoryRun
{
    MemoryReport report;
    QByteArray line; // the line as stored, without its line break: what identifies the run
};

struct HistoryLoad
{
    QList<HistoryRun> runs; // in file order, oldest appended first
    QStringList notes;      // one line of English for every line skipped ("line 4: ...")
};

// The history file's name inside the data folder.
inline constexpr char16_t HistoryFileName[] = u"MemoryReports.jsonl";
// How much of the history is read: its last 16 MiB, some 1,600 runs of 10 KB, which the list shows.
inline constexpr qsizetype HistoryReadBytes = 16 * 1024 * 1024;
// How long an append or delete waits for another instance's one: far longer than one takes.
inline constexpr int HistoryLockWaitSeconds = 10;

// Reads every run from the file at `path` (its last HistoryReadBytes when it is larger, with a
// note); a missing file is an empty history. Throws HistoryError when the file exists but cannot be
// read: it is not a regular file, or a link on its way is refused.
HistoryLoad loadHistory(const QString &path);
// Reads runs from a history file's contents. A run that cannot be held in memory is skipped with a
// note, as a damaged line is.
HistoryLoad historyFromBytes(const QByteArray &contents);

// Appends `report` as one line to the file at `path`, creating the file when missing; returns the
// line. Throws HistoryError when it cannot be written, with the system's reason ("No space left on
// device"), or when the lock cannot be had.
QByteArray appendToHistory(const QString &path, const MemoryReport &report);

// Removes the first line equal to `line` from the file at `path`, keeping every other line as it is.
// False when no line matches. Throws HistoryError when the file cannot be read or rewritten, or the
// lock cannot be had. The file is read and rewritten in pieces, whatever its size.
bool removeFromHistory(const QString &path, const QByteArray &line);
