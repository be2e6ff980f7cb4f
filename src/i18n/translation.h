#pragma once
#include <QString>
inline void LoadLanguage(const QString &) {}
inline QString TranslateText(const QString &t) { return t; }
