// The extra certificate authorities the user names with SSL_CERT_FILE, the standard variable, read
// for whichever web stack makes the secure calls.
#pragma once

#include <QByteArray>
#include <QString>

// The largest CA file read: a system's whole bundle is a few hundred KiB.
inline constexpr qsizetype ExtraCaFileMaxBytes = 4 * 1024 * 1024;

// The contents of the file SSL_CERT_FILE names, PEM text for the caller to add to the system's CAs;
// empty when the variable is unset or empty. Read only when it is a regular file of at most
// ExtraCaFileMaxBytes, opened without waiting: anything else (a pipe, which would hold the call for
// good, a device, a folder, a file too large or unreadable) is ignored, and `note` says why in a
// line of English for the log. Checks are never switched off either way.
QByteArray extraCaFile(QString *note = nullptr);
