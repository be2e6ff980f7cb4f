/*
 * Loads the PEM certificates and RSA keys of the tests from the folder the build passes in as
 * QUORVANE_TEST_CERTIFICATES. The constructor calls load() for the CA, the server and the stranger
 * in turn and stops at the first failure. load() then leaves its reason in m_error, which
 * isValid() reads as the sign of failure. The CA is loaded without a key, since nothing here signs
 * with it.
 */
#include "support/testcertificates.h"

#include <QDateTime>
#include <QFile>

using namespace Qt::StringLiterals;

namespace {

QString certificateFolder()
{
    return QStringLiteral(QUORVANE_TEST_CERTIFICATES);
}

QString certificatePath(const QString &file)
{
    return certificateFolder() + u'/' + file;
}

} // namespace

TestCertificates::TestCertificates()
{
    if (load(u"ca"_s, m_caCertificate, nullptr) && load(u"server"_s, m_serverCertificate, &m_serverKey))
        load(u"stranger"_s, m_strangerCertificate, &m_strangerKey);
}

QString TestCertificates::caFile() const
{
    return certificatePath(u"ca.pem"_s);
}

bool TestCertificates::load(const QString &name, QSslCertificate &certificate, QSslKey *key)
{
    QFile certificateFile(certificatePath(name + u".pem"_s));
    QFile keyFile(certificatePath(name + u".key"_s));
    // The key file is opened only when a key is asked for, so a missing ca.key is no failure.
    if (!certificateFile.open(QIODevice::ReadOnly) || (key && !keyFile.open(QIODevice::ReadOnly))) {
        m_error =
            u"cannot read the %1 certificate in %2 (the build makes it)"_s.arg(name, certificateFolder());
        return false;
    }
    certificate = QSslCertificate(certificateFile.readAll(), QSsl::Pem);
    if (key)
        *key = QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
    if (certificate.isNull() || (key && key->isNull())) {
        m_error = u"the %1 certificate or key in %2 does not load"_s.arg(name, certificateFolder());
        return false;
    }
    // A certificate out of its time would fail every secure exchange for a reason no test is about.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (now < certificate.effectiveDate() || now > certificate.expiryDate()) {
        m_error = u"the %1 certificate in %2 is valid from %3 to %4 only: build it again"_s.arg(
            name, certificateFolder(), certificate.effectiveDate().toString(Qt::ISODate),
            certificate.expiryDate().toString(Qt::ISODate));
        return false;
    }
    return true;
}
