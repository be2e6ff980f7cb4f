// The certificate authority and the certificates the loopback web service shows, made at build time
// (tests/CMakeLists.txt) into the build tree.
#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

class TestCertificates
{
public:
    // Loads, from the build tree: a CA; a server certificate for 127.0.0.1 and localhost issued by
    // that CA; and a self-signed "stranger" certificate for the same names, which nothing trusts.
    TestCertificates();

    // False when the certificates could not be loaded; errorText() then says why.
    bool isValid() const { return m_error.isEmpty(); }
    QString errorText() const { return m_error; }

    // The CA's certificate (PEM): point SSL_CERT_FILE at it to trust the server certificate.
    QString caFile() const;

    // What the service shows: the server certificate with the CA that issued it (as servers may
    // send their root along: it decides nothing, the client trusts only its own CAs), or the
    // stranger alone.
    QList<QSslCertificate> serverChain() const { return {m_serverCertificate, m_caCertificate}; }
    QSslKey serverKey() const { return m_serverKey; }
    QList<QSslCertificate> strangerChain() const { return {m_strangerCertificate}; }
    QSslKey strangerKey() const { return m_strangerKey; }

private:
    bool load(const QString &name, QSslCertificate &certificate, QSslKey *key);

    QString m_error;
    QSslCertificate m_caCertificate;
    QSslCertificate m_serverCertificate;
    QSslKey m_serverKey;
    QSslCertificate m_strangerCertificate;
    QSslKey m_strangerKey;
};
