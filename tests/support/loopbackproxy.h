// An HTTP proxy on 127.0.0.1 for the web tests: it takes CONNECT requests, records them, opens the
// tunnel to the port on 127.0.0.1 they name and relays the bytes both ways without reading them.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

class LoopbackProxy
{
public:
    // `refuse`: every CONNECT is answered "403 Forbidden" and no tunnel is opened.
    explicit LoopbackProxy(bool refuse = false);
    ~LoopbackProxy();
    LoopbackProxy(const LoopbackProxy &) = delete;
    LoopbackProxy &operator=(const LoopbackProxy &) = delete;

    quint16 port() const { return m_port; }
    // The request lines received ("CONNECT 127.0.0.1:443 HTTP/1.1"), in order.
    QList<QByteArray> requests() const;

private:
    class Thread;
    friend class ProxyServer;
    void record(const QByteArray &requestLine);

    bool m_refuse;
    mutable QMutex m_mutex;
    QWaitCondition m_started;
    QList<QByteArray> m_requests;
    quint16 m_port = 0;
    bool m_ready = false;
    Thread *m_thread = nullptr;
};
