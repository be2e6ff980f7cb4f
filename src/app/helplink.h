// The address of the online help page on the maker's web site.
#pragma once

#include <QString>

// The maker's web host ("host" or "host:port"): QUORVANE_WEB_HOST from the environment when it is
// a valid host, else the one the program was built with.
QString helpWebHost();

// "http://" + host + "/help/" + the product name in lower case with every blank replaced by "-"
// + "/", encoded as a URL.
QString onlineHelpAddress(const QString &product, const QString &host);
