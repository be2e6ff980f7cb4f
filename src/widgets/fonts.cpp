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
}

QFont tahoma(int pixels)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixels);
    font.setStyleHint(QFont::SansSerif);
    return font;
}
