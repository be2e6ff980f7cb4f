/*
 * Reads the field's text as a base-10 number and decides which typed characters may enter it.
 */
#include "bench/spinvalue.h"

qint64 spinEditValueOf(const QString &text, qint64 fallback)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? value : fallback;
}

bool isSpinEditCharacter(QChar character, const QLocale &locale)
{
    if (character >= u'0' && character <= u'9')
        return true;
    if (character == u'+' || character == u'-')
        return true;
    // A separator longer than one character is never accepted.
    const QString separator = locale.decimalPoint();
    return separator.size() == 1 && character == separator.front();
}
