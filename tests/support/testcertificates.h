// A certificate authority made at test time, and the certificates the loopback web service shows.
#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTemporaryDir>

class TestCertificates
{
public:
    // Makes, with the openssl program, in a temporary folder that lives as long as this object:
    // a CA; a server certificate for 127.0.0.1 and localhost issued by that CA; and a self-signed
    // "stranger" certificate for the same names, which nothing trusts.
    TestCertificates();

    // False when the certificates could not be made; errorText() then says why.
    bool isValid() const { return m_error.isEmpty(); }
    QString errorText() const { return m_error; }

    // The CA's certificate (PEM): point SSL_CERT_FILE at it to trust the server certificate.
    QString caFile() const;

    QSslCertificate serverCertificate() const { return m_serverCertificate; }
    QSslKey serverKey() const { return m_serverKey; }
    QSslCertificate strangerCertificate() const { return m_strangerCertificate; }
    QSslKey strangerKey() const { return m_strangerKey; }

private:
    bool runOpenssl(const QStringList &arguments);
    bool load(const QString &name, QSslCertificate &certificate, QSslKey &key);

    QTemporaryDir m_folder;
    QString m_error;
    QSslCertificate m_serverCertificate;
    QSslKey m_serverKey;
    QSslCertificate m_strangerCertificate;
    QSslKey m_strangerKey;
};
