#include "update/noticelink.h"

#include "core/webhost.h"

#include <QUrl>

using namespace Qt::StringLiterals;

QRect noticeGeometry(const QRect &screen)
{
    const int left = screen.x() + screen.width() - NoticeClientSize.width() - 5;
    return QRect(QPoint(left, screen.y() + 5), NoticeClientSize);
}

QString makerWebSite()
{
    return u"http://"_s + WebHost() + u'/';
}

bool isWebAddress(const QString &address)
{
    // The text itself must begin with the scheme, so that what is handed on is what was checked.
    const QString lower = address.toLower();
    if (!lower.startsWith(u"http://"_s) && !lower.startsWith(u"https://"_s))
        return false;
    const QUrl url(address);
    return url.isValid() && !url.host().isEmpty();
}

QString noticeLinkTarget(const QString &downloadUrl)
{
    if (!isWebAddress(downloadUrl))
        return makerWebSite();
    // The opener gets one clean form: blanks, line breaks and quotes percent-encoded, never raw.
    return QUrl(downloadUrl).toString(QUrl::FullyEncoded);
}
