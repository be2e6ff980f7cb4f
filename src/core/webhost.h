// Where the maker's web service is.
#pragma once

#include <QString>

// The maker's web host (host, optionally ":port"): the QUORVANE_WEB_HOST environment variable
// when it holds a plain host, otherwise the host chosen at build time.
QString WebHost();
