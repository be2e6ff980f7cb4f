/*
 * Passes the address on as UTF-8 and swallows any exception raised.
 */
#include "widgets/webpage.h"

#include "platform/platform.h"

#include <QString>

void openWebPage(const QString &address)
{
    try {
        platform::current().shellOpen(address.toStdString());
    } catch (...) {
    }
}
