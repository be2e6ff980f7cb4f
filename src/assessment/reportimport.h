// Memory reports saved elsewhere, opened beside this machine's history: a report as the JSON export
// (or `memassess report --json`) wrote it, or a whole history file from another machine. Nothing
// is written: opened runs are shown and compared, this machine's history stays its own.
#pragma once

#include "assessment/reporthistory.h"

#include <QByteArray>
#include <QString>

// The largest file opened, in bytes: a history of thousands of runs.
inline constexpr qsizetype OpenedReportMaxBytes = qsizetype(64) << 20;

// Reads the runs of the file at `path`: one report document, or one per line. Lines that cannot be
// read are skipped with a note, as in a history. Throws HistoryError when the file cannot be read,
// is not a regular file (a pipe, a device, a folder), is larger than OpenedReportMaxBytes, or holds
// no run at all (with the first line's fault).
HistoryLoad readReportFile(const QString &path);
// The same from a file's contents; `path` only names the file in the messages.
HistoryLoad reportsFromBytes(const QByteArray &contents, const QString &path);

// The name under which an opened file's runs are listed: the file's name without its suffixes
// ("build-07" for build-07.json, as gathered from each machine), or for a history file under its
// own name the folder it lies in.
QString originName(const QString &path);
