// Where the program's own files are: its data (Languages/, license.txt) and whether its folder is
// an installation's, which the program never writes into.
#pragma once

#include <QString>

// The folder that holds Languages/ and license.txt for the program file at `programPath`, without a
// separator at the end. A build folder (and a Windows installation) keeps them beside the program;
// an installation under a prefix keeps them in the prefix's data folder (share/quorvane), which
// lies at a fixed place from the installed program folder. Beside the program when they are there,
// or when the installed data folder is not there either.
QString programDataFolder(const QString &programPath);

// Whether `folder` is the program folder this build installs into (its full path under the
// installation prefix, ~/.local's included): an installed program keeps no files of its own there,
// whoever may write into it.
bool isInstalledProgramFolder(const QString &folder);
