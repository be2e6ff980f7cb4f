/*
 * Loads the file an environment variable names into memory in one bounded read, turning every
 * refusal into an empty result plus a reason the caller can log.
 */
#include "web/cafile.h"

#include "core/savefile.h"

#include <QFile>

using namespace Qt::StringLiterals;

QByteArray extraCaFile(QString *note)
{
    const QString path = qEnvironmentVariable("SSL_CERT_FILE");
    if (path.isEmpty())
        return {};
    // `note` is written only here, so an unset variable leaves the caller's string untouched.
    const auto ignored = [&](const QString &why) {
        if (note)
            *note = u"SSL_CERT_FILE (%1) is ignored: %2"_s.arg(path, why);
        return QByteArray();
    };
    QFile file;
    QString reason;
    if (!openTrustedFile(file, path, platform::OpenFor::Reading, &reason))
        return ignored(reason);
    if (file.size() > ExtraCaFileMaxBytes)
        return ignored(u"it is larger than %1 MiB."_s.arg(ExtraCaFileMaxBytes / (1024 * 1024)));
    // Read to one byte past the bound: a file that grew meanwhile is no more trusted than a large one.
    const QByteArray contents = file.read(ExtraCaFileMaxBytes + 1);
    // A failed read() just returns fewer bytes or none, so only error() tells it from a short
    // file.
    if (file.error() != QFileDevice::NoError)
        return ignored(file.errorString());
    if (contents.size() > ExtraCaFileMaxBytes)
        return ignored(u"it is larger than %1 MiB."_s.arg(ExtraCaFileMaxBytes / (1024 * 1024)));
    return contents;
}
