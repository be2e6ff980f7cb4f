// The one door to the network: an ordered list of form fields posted to a URL, the reply body
// returned as text.
#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

// A failed exchange: no reply could be had, or the plain path got an error status.
class WebError : public std::runtime_error
{
public:
    enum class Kind {
        HostNotFound, // the name did not resolve
        Connection,   // refused, reset or closed before a reply
        Tls,          // the TLS handshake failed, the peer's certificate included
        Timeout,      // no connection, or no reply data, within the time-out
        ErrorStatus,  // plain path: the reply's status was 4xx or 5xx
        Other,
    };

    WebError(Kind kind, const QString &message, int httpStatus = 0);

    Kind kind() const noexcept { return m_kind; }
    QString message() const { return m_message; }
    // The reply's status for ErrorStatus; 0 otherwise.
    int httpStatus() const noexcept { return m_httpStatus; }

private:
    Kind m_kind;
    QString m_message;
    int m_httpStatus;
};

// Sets up the HTTP library for the whole process. PostForm does this itself on first use; the
// program's entry calls it before any other thread starts, as the library asks.
void initializeWebTransport();

// Posts `fields` ("name=value" items, values raw, in wire order) to `url` and returns the reply
// body, decoded with the charset the reply declares (UTF-8 when none).
//
// A URL starting with "https://" in any letter case takes the secure path: TLS with the peer
// verified against the system's CAs plus the CA file named by SSL_CERT_FILE when set, the header
// "Connection: close", Content-Type "application/x-www-form-urlencoded; charset=utf-8", and the body
// returned whatever the status. Any other URL takes the plain path: HTTP without TLS, Content-Type
// "application/x-www-form-urlencoded", and a 4xx or 5xx status raises. On both, `timeout` (ms)
// bounds the connection set-up and each wait for reply data. Every call has its own connection
// and keeps nothing. Throws WebError on any failure.
QString PostForm(const QString &url, const QStringList &fields, int timeout);

// A reply body as text: decoded with the charset that the Content-Type value `contentType` declares,
// or as UTF-8 when it declares none or one without a decoder.
QString decodeReplyBody(const QByteArray &body, const QByteArray &contentType);

// The exchange with the maker's service: PostForm to "https://" + `endpoint` and, when that
// raises, to "http://" + `endpoint`. Throws the plain attempt's WebError when both fail.
QString postFormSecureFirst(const QString &endpoint, const QStringList &fields, int timeout);
