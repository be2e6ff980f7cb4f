// Runs one Windows test program (under Wine) with the loopback web service at its disposal, which
// Wine's TLS cannot serve: the service runs here, natively, and the test drives it over loopback
// connections to the address this program names in QUORVANE_LOOPBACK_SERVICE
// (tests/support/loopbackservice.h). Ends with the test's exit status, and the service with it.
//
//   loopbackhost <program> [arguments...]
#include "support/loopbackservice.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The services of the test, one per LoopbackWebService it made, by session number.
class Sessions
{
public:
    // The answer to one call; false when it makes no sense.
    bool handle(const QByteArray &command, qint32 session, const QByteArray &arguments, QByteArray &answer)
    {
        if (command == "open") {
            QList<QByteArray> pems;
            QByteArray keyPem;
            qint32 algorithm = 0;
            qint64 lifetime = 0;
            if (!loopbackDecoded(arguments, pems, keyPem, algorithm, lifetime))
                return false;
            QList<QSslCertificate> chain;
            for (const QByteArray &pem : pems)
                chain.append(QSslCertificate(pem, QSsl::Pem));
            auto service = std::make_unique<LoopbackWebService>(
                chain, QSslKey(keyPem, QSsl::KeyAlgorithm(algorithm), QSsl::Pem),
                std::chrono::milliseconds(lifetime));
            answer = loopbackEncoded(++m_last, service->plainPort(), service->securePort());
            m_services[m_last] = std::move(service);
            return true;
        }
        const auto found = m_services.find(session);
        if (found == m_services.end())
            return false;
        LoopbackWebService &service = *found->second;
        if (command == "close") {
            m_services.erase(found);
        } else if (command == "addReply" || command == "setDefaultReply") {
            ScriptedReply reply;
            if (!loopbackDecoded(arguments, reply))
                return false;
            if (command == "addReply")
                service.addReply(reply);
            else
                service.setDefaultReply(reply);
        } else if (command == "setPlainIgnoresTls") {
            bool ignore = false;
            if (!loopbackDecoded(arguments, ignore))
                return false;
            service.setPlainIgnoresTls(ignore);
        } else if (command == "clear") {
            service.clear();
        } else if (command == "requests") {
            answer = loopbackEncoded(service.requests());
        } else {
            return false;
        }
        return true;
    }

private:
    std::map<qint32, std::unique_ptr<LoopbackWebService>> m_services;
    qint32 m_last = 0;
};

// Each call comes on a connection of its own: one message in, one answer out.
void serve(QTcpServer &control, Sessions &sessions)
{
    while (QTcpSocket *socket = control.nextPendingConnection()) {
        QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QIODevice::readyRead, socket, [socket, &sessions] {
            const QByteArray received = socket->peek(socket->bytesAvailable());
            QByteArray message;
            if (!loopbackDecoded(received, message))
                return; // not all of it yet
            socket->readAll();
            QByteArray command;
            qint32 session = 0;
            QByteArray arguments;
            QByteArray answer;
            const bool ok = loopbackDecoded(message, command, session, arguments) &&
                            sessions.handle(command, session, arguments, answer);
            socket->write(loopbackEncoded(loopbackEncoded(ok, answer)));
            socket->disconnectFromHost();
        });
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.isEmpty()) {
        std::fputs("usage: loopbackhost <program> [arguments...]\n", stderr);
        return 2;
    }
    Sessions sessions;
    QTcpServer control;
    if (!control.listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "loopbackhost: cannot listen on 127.0.0.1: %s\n",
                     qPrintable(control.errorString()));
        return 1;
    }
    QObject::connect(&control, &QTcpServer::newConnection, [&] { serve(control, sessions); });

    QProcess test;
    test.setProcessChannelMode(QProcess::ForwardedChannels);
    test.setInputChannelMode(QProcess::ForwardedInputChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(LoopbackControlVariable),
                       u"127.0.0.1:"_s + QString::number(control.serverPort()));
    test.setProcessEnvironment(environment);
    QObject::connect(&test, &QProcess::finished, &application, [&](int code, QProcess::ExitStatus status) {
        application.exit(status == QProcess::NormalExit ? code : 1);
    });
    QObject::connect(&test, &QProcess::errorOccurred, &application, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            std::fprintf(stderr, "loopbackhost: cannot start %s: %s\n", qPrintable(arguments.first()),
                         qPrintable(test.errorString()));
            application.exit(1);
        }
    });
    test.start(arguments.first(), arguments.mid(1));
    return application.exec();
}
