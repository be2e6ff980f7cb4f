// The values that describe this client to the maker's web service, and the fields every request
// to that service begins with.
#pragma once

#include "platform/platform.h"

#include <QString>
#include <QStringList>

// The user's locale as "ll-CC" (for example "de-DE"); "xx" when there is none or it is not a
// locale we know. Never throws.
QString UserLocaleName();

// The machine identifier: Windows' machine GUID as stored, or on Linux Quorvane's identifier
// derived from the machine id. Empty when the machine has none; throws platform::OsError only when
// the stored value is not text.
QString MachineIdentifier();

// "Windows 10 (Version 10.0, Build 19045, 64-bit Edition)", or with " Service Pack N" after the
// name when a service pack is installed.
QString formatOsDescription(const platform::OsVersion &version);

// The operating-system description of this machine. The parts are read on first use and kept;
// the line is formatted for each request.
QString OsDescription();

// "cmd=check", "appname=", "version=", "os=", "local=", "guid=": the start of an update check,
// to which the check appends its own items. `clientIdentifier` is MachineIdentifier() as the check
// has read it: reading it may fail, and the check records that failure itself.
QStringList checkRequestFields(const QString &appTitle, const QString &appVersion,
                               const QString &clientIdentifier);

// "cmd=feedback", "appname=", "version=": the start of a feedback post. It carries nothing about
// the machine.
QStringList feedbackRequestFields(const QString &appTitle, const QString &appVersion);
