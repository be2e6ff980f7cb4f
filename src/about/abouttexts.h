// The About window's texts and where its links and its licence lead.
#pragma once

#include <QString>

// The maker's site as the About window shows it: its host name (host, optionally ":port").
QString aboutSiteHost();
// "http://<host>/": the site itself.
QString aboutSiteAddress();
// "https://<host>/blog/credits-and-acknowledgements/".
QString creditsAddress();
// "http://<host>/blog/how-to-uninstall-drellin-software/".
QString uninstallAddress();

// The licence text of the program at `programPath`: "license.txt" in its data folder (beside it, or
// the installed data folder; see programDataFolder).
QString licenseFilePath(const QString &programPath);

// The caption: `pattern` (the translated "About %s") with its first "%s" replaced by `product`;
// "%%" stands for a single "%".
QString aboutCaption(const QString &pattern, const QString &product);
