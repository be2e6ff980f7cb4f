#pragma once
#include <QString>
struct TEXEVersionData { QString CompanyName, FileDescription, FileVersion, InternalName, LegalCopyright, LegalTrademarks, OriginalFileName, ProductName, ProductVersion, Comments, PrivateBuild, SpecialBuild; };
inline TEXEVersionData ReadVersionData(const QString &) { TEXEVersionData d; d.CompanyName = QStringLiteral("DRELLIN"); d.ProductName = QStringLiteral("Quorvane"); return d; }
inline QString AppVersionText(const QString &) { return QStringLiteral("1.6"); }
