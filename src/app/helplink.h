// The address of the online help page on the maker's web site.
#pragma once

#include <QString>

// "http://" + host + "/help/" + the product name in lower case with every blank replaced by "-"
// + "/", encoded as a URL.
QString onlineHelpAddress(const QString &product, const QString &host);
