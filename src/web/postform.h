// The one door to the network: an ordered list of form fields posted to a URL, the reply body
// returned as text.
#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

// A failed exchange: no reply could be had, or the reply could not be taken.
class WebError : public std::runtime_error
{
public:
    enum class Kind {
        HostNotFound, // the name did not resolve
        Connection,   // refused, reset or closed before a reply
        Tls,          // the TLS handshake failed, the peer's certificate included
        Timeout,      // no connection, or no whole reply, within its time-out
        TooLarge,     // the reply body is over ReplySizeLimit
        NotSecure,    // the URL is not an https one: nothing was sent
        Other,
    };

    WebError(Kind kind, const QString &message);

    Kind kind() const noexcept { return m_kind; }
    QString message() const { return m_message; }

private:
    Kind m_kind;
    QString m_message;
};

// The largest reply body PostForm takes. The service answers a few short lines; anything bigger is
// not its answer, and is refused before more of it is read.
inline constexpr qsizetype ReplySizeLimit = 64 * 1024;

// Posts `fields` ("name=value" items, values raw, in wire order) to `url` and returns the reply
// body, decoded with the charset the reply declares (UTF-8 when none).
//
// Only a URL starting with "https://" (in any letter case) is posted: TLS with the peer verified
// against the system's CAs plus the CA file named by SSL_CERT_FILE when set, the header
// "Connection: close", Content-Type "application/x-www-form-urlencoded; charset=utf-8", and the body
// returned whatever the status. Any other URL raises before anything is sent: the program has no
// plain-HTTP path, so that nobody on the way can read a request or answer in the maker's name.
//
// No redirect is followed: a 3xx reply's body is the body. The request goes through the proxy the
// user set (webproxy.h).
//
// `timeout` (ms) bounds the connection set-up (name lookup, proxy and TLS included) and, once the
// request goes out, the whole reply: a call ends within twice `timeout`, however slowly the peer
// sends. A body over ReplySizeLimit raises. Every call has its own connection and keeps nothing,
// on the calling thread as well: the transfer runs on a thread of its own, with its own event
// loop, that the call waits for; any thread may call, with or without a loop of its own, once the
// application object exists. The web exchange's module (web/exchange.h), with Qt Network and its
// TLS back end, is loaded by the first call. Throws WebError on any failure.
QString PostForm(const QString &url, const QStringList &fields, int timeout);

// A reply body as text: decoded with the charset that the Content-Type value `contentType` declares,
// or as UTF-8 when it declares none or one without a decoder.
QString decodeReplyBody(const QByteArray &body, const QByteArray &contentType);
