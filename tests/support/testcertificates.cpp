/*
 * Makes throw-away certificates with the openssl command in a temporary folder and loads them for
 * the tests. A test CA signs the server certificate, while the stranger's certificate for the same
 * address signs itself, so trusting the CA does not cover it. The constructor does all the work in
 * order, and the first failure leaves its message in m_error and ends the sequence.
 */
#include "support/testcertificates.h"

#include <QFile>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace {

// Our own openssl configuration, so that the system's defaults cannot add or clash with extensions.
constexpr char opensslConfig[] = R"([req]
distinguished_name = name
prompt = no

[name]
CN = Quorvane Test CA

[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash

[server]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1, DNS:localhost
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid

[stranger]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyCertSign
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1, DNS:localhost
subjectKeyIdentifier = hash
)";

// "-nodes" leaves the key unencrypted, so openssl asks for no passphrase and load() needs none.
const QStringList newEcKey = {u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:prime256v1"_s,
                              u"-nodes"_s};

} // namespace

TestCertificates::TestCertificates()
{
    if (!m_folder.isValid()) {
        m_error = u"no temporary folder: "_s + m_folder.errorString();
        return;
    }
    QFile config(m_folder.filePath(u"openssl.cnf"_s));
    if (!config.open(QIODevice::WriteOnly) || config.write(opensslConfig) < 0) {
        m_error = u"cannot write the openssl configuration"_s;
        return;
    }
    // Closing flushes the buffered text to disk, where openssl reads it next.
    config.close();

    const QStringList common = {u"-config"_s, u"openssl.cnf"_s, u"-days"_s, u"2"_s};
    // The order matters: the CA's key and certificate must exist before the third command signs
    // the server's request with them. Each "&&" stops at the first failure. "-set_serial" gives
    // the serial number directly, so no serial file is needed.
    const bool made =
        runOpenssl(QStringList{u"req"_s, u"-x509"_s, u"-extensions"_s, u"ca"_s, u"-subj"_s,
                               u"/CN=Quorvane Test CA"_s, u"-keyout"_s, u"ca.key"_s, u"-out"_s, u"ca.pem"_s} +
                   common + newEcKey) &&
        runOpenssl(QStringList{u"req"_s, u"-new"_s, u"-config"_s, u"openssl.cnf"_s, u"-subj"_s,
                               u"/CN=127.0.0.1"_s, u"-keyout"_s, u"server.key"_s, u"-out"_s,
                               u"server.csr"_s} +
                   newEcKey) &&
        runOpenssl({u"x509"_s, u"-req"_s, u"-in"_s, u"server.csr"_s, u"-CA"_s, u"ca.pem"_s, u"-CAkey"_s,
                    u"ca.key"_s, u"-set_serial"_s, u"2"_s, u"-days"_s, u"2"_s, u"-extfile"_s,
                    u"openssl.cnf"_s, u"-extensions"_s, u"server"_s, u"-out"_s, u"server.pem"_s}) &&
        runOpenssl(QStringList{u"req"_s, u"-x509"_s, u"-extensions"_s, u"stranger"_s, u"-subj"_s,
                               u"/CN=127.0.0.1"_s, u"-keyout"_s, u"stranger.key"_s, u"-out"_s,
                               u"stranger.pem"_s} +
                   common + newEcKey);
    if (!made)
        return;
    if (load(u"server"_s, m_serverCertificate, m_serverKey))
        load(u"stranger"_s, m_strangerCertificate, m_strangerKey);
}

QString TestCertificates::caFile() const
{
    return m_folder.filePath(u"ca.pem"_s);
}

bool TestCertificates::runOpenssl(const QStringList &arguments)
{
    QProcess openssl;
    // The file names in the arguments are relative, so they resolve inside the temporary folder.
    openssl.setWorkingDirectory(m_folder.path());
    // openssl writes its errors to stderr; merging the channels brings them into the message
    // below.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(u"openssl"_s, arguments);
    if (!openssl.waitForStarted(10000)) {
        m_error = u"cannot start openssl (scripts/setup.sh installs it): "_s + openssl.errorString();
        return false;
    }
    // Also true when 30 seconds run out, in which case openssl is still running and kill() ends
    // it.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        openssl.kill();
        m_error =
            u"openssl %1 failed: %2"_s.arg(arguments.join(u' '), QString::fromLocal8Bit(openssl.readAll()));
        return false;
    }
    return true;
}

bool TestCertificates::load(const QString &name, QSslCertificate &certificate, QSslKey &key)
{
    QFile certificateFile(m_folder.filePath(name + u".pem"_s));
    QFile keyFile(m_folder.filePath(name + u".key"_s));
    if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        m_error = u"cannot read the %1 certificate"_s.arg(name);
        return false;
    }
    // Unreadable data gives null objects rather than an error, hence the check below. QSsl::Ec
    // must match the key type asked for in newEcKey.
    certificate = QSslCertificate(certificateFile.readAll(), QSsl::Pem);
    key = QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
    if (certificate.isNull() || key.isNull()) {
        m_error = u"the %1 certificate or key does not load"_s.arg(name);
        return false;
    }
    return true;
}
