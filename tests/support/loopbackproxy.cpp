/*
 * Runs a small server on a thread of its own, where each client first has its request head
 * collected and is then either turned away or paired with a second socket, each one's readyRead
 * copying into the other. The constructor blocks until that thread has reported its port, so
 * port() needs no lock afterwards. From then on the list of request lines is what the two threads
 * share, and the mutex guards it. The destructor ends the event loop and joins the thread; the
 * remaining sockets go with the server that owns them.
 */
#include "support/loopbackproxy.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// Lives on the proxy's thread.
class ProxyServer : public QTcpServer
{
public:
    explicit ProxyServer(LoopbackProxy &proxy) : m_proxy(proxy) {}

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *client = new QTcpSocket(this);
        client->setSocketDescriptor(descriptor);
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QTcpSocket::readyRead, client, [this, client] { readRequest(client); });
    }

private:
    void readRequest(QTcpSocket *client)
    {
        // A head may arrive in several pieces, so what came so far is kept per client until the
        // blank line shows up.
        QByteArray &head = m_heads[client];
        head += client->readAll();
        const qsizetype end = head.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // From here on the bytes belong to the tunnel; this slot must not take them for another
        // request.
        disconnect(client, &QTcpSocket::readyRead, client, nullptr);
        const QByteArray requestLine = head.left(head.indexOf("\r\n"));
        // Bytes sent right behind the head have already left the socket's buffer, so they are
        // carried along to the target. Both copies are made before the entry that `head` refers to
        // is removed.
        const QByteArray early = head.mid(end + 4);
        m_heads.remove(client);
        m_proxy.record(requestLine);
        const QList<QByteArray> parts = requestLine.split(' ');
        const quint16 port = parts.size() == 3 ? parts[1].mid(parts[1].lastIndexOf(':') + 1).toUShort() : 0;
        // Only tunnels to this machine: the proxy is never a way out of the test.
        if (m_proxy.m_refuse || parts.value(0) != "CONNECT" || !parts[1].startsWith("127.0.0.1:") ||
            port == 0) {
            client->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            client->disconnectFromHost();
            return;
        }
        auto *target = new QTcpSocket(this);
        // The two slots below run in the server's context and can fire after the client has been
        // deleted, hence the guarded pointer.
        const QPointer<QTcpSocket> peer(client);
        connect(target, &QTcpSocket::connected, client, [client, target, early] {
            client->write("HTTP/1.1 200 Connection established\r\n\r\n");
            if (!early.isEmpty())
                target->write(early);
            connect(client, &QTcpSocket::readyRead, target,
                    [client, target] { target->write(client->readAll()); });
            // What arrived while the target was still connecting had no slot to read it, and
            // readyRead does not repeat for old bytes.
            if (client->bytesAvailable() > 0)
                target->write(client->readAll());
        });
        connect(target, &QTcpSocket::readyRead, client,
                [client, target] { client->write(target->readAll()); });
        connect(target, &QTcpSocket::disconnected, this, [peer, target] {
            if (peer) {
                peer->write(target->readAll());
                peer->disconnectFromHost();
            }
            target->deleteLater();
        });
        connect(target, &QTcpSocket::errorOccurred, this, [peer, target](QAbstractSocket::SocketError error) {
            // A close by the far side is a normal end, which the disconnected slot handles.
            if (error != QAbstractSocket::RemoteHostClosedError && peer) {
                peer->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
                peer->disconnectFromHost();
            }
        });
        connect(client, &QTcpSocket::disconnected, target, [target] { target->disconnectFromHost(); });
        target->connectToHost(QHostAddress::LocalHost, port);
    }

    LoopbackProxy &m_proxy;
    QHash<QTcpSocket *, QByteArray> m_heads;
};

class LoopbackProxy::Thread : public QThread
{
public:
    explicit Thread(LoopbackProxy &proxy) : m_proxy(proxy) {}

protected:
    void run() override
    {
        // Created inside run() so that the server and its sockets belong to this thread and its
        // event loop.
        ProxyServer server(m_proxy);
        const bool listening = server.listen(QHostAddress::LocalHost, 0);
        {
            QMutexLocker lock(&m_proxy.m_mutex);
            // Port 0 reports a failed listen; m_ready is set either way, or the constructor would
            // wait forever.
            m_proxy.m_port = listening ? server.serverPort() : 0;
            m_proxy.m_ready = true;
            m_proxy.m_started.wakeAll();
        }
        if (listening)
            exec();
    }

private:
    LoopbackProxy &m_proxy;
};

LoopbackProxy::LoopbackProxy(bool refuse) : m_refuse(refuse)
{
    m_thread = new Thread(*this);
    m_thread->start();
    QMutexLocker lock(&m_mutex);
    while (!m_ready)
        m_started.wait(&m_mutex);
}

LoopbackProxy::~LoopbackProxy()
{
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

QList<QByteArray> LoopbackProxy::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

void LoopbackProxy::record(const QByteArray &requestLine)
{
    QMutexLocker lock(&m_mutex);
    m_requests.append(requestLine);
}
