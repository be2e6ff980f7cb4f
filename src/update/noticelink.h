// The update notice's rules that need no window: where it sits and what its link opens.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>

// The notice's client area: 320 x 68.
inline constexpr QSize NoticeClientSize{320, 68};

// The notice's place on `screen` (the primary monitor as a whole, not its work area): 5 px below
// its top edge and 5 px left of its right edge.
QRect noticeGeometry(const QRect &screen);

// The maker's web site: a plain-http address on the maker's web host.
QString makerWebSite();

// Whether `address` is an absolute http or https address with a host. Only such an address that
// came from the network is handed to the browser; a "javascript:", "file:" or bare path is not.
bool isWebAddress(const QString &address);

// What the notice's link opens: the download address, fully encoded, when it is a web address,
// otherwise the maker's web site.
QString noticeLinkTarget(const QString &downloadUrl);
