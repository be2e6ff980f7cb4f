// The kept memory reports: one JSON document per line (JSON Lines) in a file of the data folder.
//
// A finished report is appended as one line with one write, so a crash leaves at worst a last line
// cut short, never a changed earlier one; such a line, or one of a newer schema, is skipped when the
// history is read, with a note, and is kept in the file as it is; an append that fails part of the
// way (a full disk) takes its part back. Deleting a run rewrites the file whole (core/savefile.h),
// so a failed rewrite leaves the old file as it was.
//
// Threads: every function may run on any thread; two writers at once are not expected (one window).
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

// Reads every run from the file at `path`; a missing file is an empty history. Throws HistoryError
// when the file exists but cannot be read.
HistoryLoad loadHistory(const QString &path);
// Reads runs from a history file's contents.
HistoryLoad historyFromBytes(const QByteArray &contents);

// Appends `report` as one line to the file at `path`, creating the file when missing; returns the
// line. Throws HistoryError when it cannot be written.
QByteArray appendToHistory(const QString &path, const MemoryReport &report);

// Removes the first line equal to `line` from the file at `path`, keeping every other line as it is.
// False when no line matches. Throws HistoryError when the file cannot be read or rewritten.
bool removeFromHistory(const QString &path, const QByteArray &line);
