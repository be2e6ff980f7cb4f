#include "core/text.h"

// QString::trimmed() is not the same: it keeps control characters such as U+0001 and removes
// Unicode spaces such as U+00A0, which the mapping file's format leaves in place.
QString trimBlanks(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size() - 1;
    while (first <= last && text.at(first).unicode() <= u' ')
        ++first;
    while (last >= first && text.at(last).unicode() <= u' ')
        --last;
    return text.mid(first, last - first + 1);
}
