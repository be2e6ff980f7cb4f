#include "widgets/fonts.h"

#include <QFile>
#include <QFontDatabase>

void loadApplicationFonts()
{
    // Only the regular face: the bold file of that package carries no character map that the
    // font system can read, so registering it would send every bold text to another family. Bold
    // Tahoma is drawn by emboldening the regular face instead.
    const QString regular = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
    if (QFile::exists(regular))
        QFontDatabase::addApplicationFont(regular);
#ifdef Q_OS_WIN
    // Windows keeps "MS Sans Serif" as a bitmap font, which DirectWrite cannot draw; the system's
    // own substitute for it is Microsoft Sans Serif (Tahoma where even that is missing).
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Tahoma")});
#endif
}

QFont tahoma(int pixels)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixels);
    font.setStyleHint(QFont::SansSerif);
    return font;
}
