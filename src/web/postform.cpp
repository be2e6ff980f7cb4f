#include "web/postform.h"

#include "web/cafile.h"

#include <QByteArray>
#include <QFile>
#include <QStringDecoder>
#include <QUrl>

#include <curl/curl.h>

#include <chrono>
#include <exception>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;

WebError::WebError(Kind kind, const QString &message)
    : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message)
{}

namespace {

using Clock = std::chrono::steady_clock;

struct CurlHandleDeleter
{
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};
struct CurlListDeleter
{
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlHandleDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

// What one call collects while libcurl runs it.
struct Transfer
{
    QByteArray body;
    bool tooLarge = false;
    std::chrono::milliseconds replyTimeout{0};
    bool requestStarted = false;
    Clock::time_point replyDeadline;
    bool timedOut = false;
};

// Stops the transfer (a write error for libcurl) as soon as the body would pass the limit, so
// that the rest is never read.
size_t collectBody(char *data, size_t size, size_t count, void *transfer)
{
    auto *state = static_cast<Transfer *>(transfer);
    const auto bytes = static_cast<qsizetype>(size * count);
    if (bytes > ReplySizeLimit - state->body.size()) {
        state->tooLarge = true;
        return 0;
    }
    state->body.append(data, bytes);
    return size * count;
}

// Called once the connection (and its TLS) is up, just before the request goes out: from here on
// the reply time-out runs, once, for the whole reply.
int requestStarting(void *transfer, char *, char *, int, int)
{
    auto *state = static_cast<Transfer *>(transfer);
    state->requestStarted = true;
    state->replyDeadline = Clock::now() + state->replyTimeout;
    return CURL_PREREQFUNC_OK;
}

// The reply time-out. Arriving data never restarts it: a peer that trickles a byte now and then
// must not hold the caller longer than one time-out.
int watchProgress(void *transfer, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto *state = static_cast<Transfer *>(transfer);
    if (!state->requestStarted || state->replyTimeout.count() <= 0)
        return 0;
    if (Clock::now() >= state->replyDeadline) {
        state->timedOut = true;
        return 1;
    }
    return 0;
}

// For the options the posting rules depend on: a libcurl without them must not quietly post anyway.
void require(CURLcode result, const char *option)
{
    if (result != CURLE_OK)
        throw WebError(WebError::Kind::Other,
                       u"The HTTP library lacks %1: %2"_s.arg(QString::fromLatin1(option),
                                                              QString::fromUtf8(curl_easy_strerror(result))));
}

// Each item is split at its first "="; name and value are percent-encoded as UTF-8. An item
// without "=" is sent as a name with an empty value.
QByteArray encodeForm(const QStringList &fields)
{
    QByteArray form;
    for (const QString &item : fields) {
        const qsizetype equals = item.indexOf(u'=');
        const QString name = equals < 0 ? item : item.left(equals);
        const QString value = equals < 0 ? QString() : item.mid(equals + 1);
        if (!form.isEmpty())
            form += '&';
        form += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return form;
}

// The charset parameter of a Content-Type value, without quotes; empty when there is none.
QByteArray charsetOf(const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = parameter.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

// The body in the charset the reply declares; UTF-8 when it declares none or one we do not know.
// The body is whole, so the decoders keep no state: a character cut off at its end shows as broken
// instead of vanishing, as a decoder waiting for the next piece would let it.
QString decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    const QByteArray charset = charsetOf(contentType);
    if (!charset.isEmpty()) {
        QStringDecoder declared(charset.constData(), QStringConverter::Flag::Stateless);
        if (declared.isValid())
            return declared.decode(body);
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    return utf8.decode(body);
}

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The CAs a secure call trusts: the system's, plus the file named by SSL_CERT_FILE when it is set
// (the standard variable, which libcurl itself does not read) and may be read (web/cafile.h).
// Checks are never switched off.
void setTrustedCas(CURL *handle)
{
    QString note;
    const QByteArray extra = extraCaFile(&note);
    if (!note.isEmpty())
        qWarning("%s", qUtf8Printable(note));
    if (extra.isEmpty())
        return;
    QByteArray bundle;
    char *systemBundle = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_CAINFO, &systemBundle) == CURLE_OK && systemBundle)
        bundle = readWholeFile(QString::fromLocal8Bit(systemBundle)) + '\n';
    bundle += extra;
    curl_blob blob{bundle.data(), static_cast<size_t>(bundle.size()), CURL_BLOB_COPY};
    require(curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob), "CURLOPT_CAINFO_BLOB");
}

WebError::Kind kindOf(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return WebError::Kind::HostNotFound;
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return WebError::Kind::Connection;
    case CURLE_OPERATION_TIMEDOUT:
        return WebError::Kind::Timeout;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return WebError::Kind::Tls;
    default:
        return WebError::Kind::Other;
    }
}

// The whole transfer, on the thread that calls it: libcurl and its TLS library keep state for
// this thread from here on.
QString postOnThisThread(const QString &url, const QStringList &fields, int timeout)
{
    initializeWebTransport();

    const CurlHandle handle(curl_easy_init());
    if (!handle)
        throw WebError(WebError::Kind::Other, u"POST to %1 failed: no HTTP handle"_s.arg(url));
    CURL *const curl = handle.get();

    const QByteArray address = url.toUtf8();
    const QByteArray form = encodeForm(fields);
    Transfer transfer;
    transfer.replyTimeout = std::chrono::milliseconds(timeout);
    char errorText[CURL_ERROR_SIZE] = {};

    // Our own headers; "Expect:" keeps libcurl from waiting for a 100-continue on long feedback.
    curl_slist *headers = nullptr;
    headers = curl_slist_append(headers, "Connection: close");
    headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded; charset=utf-8");
    headers = curl_slist_append(headers, "Expect:");
    const CurlList headerList(headers);

    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    // TLS only, whatever the URL turns out to say.
    require(curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https"), "CURLOPT_PROTOCOLS_STR");
    // HTTP/1.1: the "Connection" header does not exist in HTTP/2.
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (timeout > 0) {
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout));
        // The hard bound of the whole call: connecting plus the reply, whatever happens on the way.
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 2L * timeout);
    }
    // A body announced as larger than the limit is refused before any of it is read.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(ReplySizeLimit));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    require(curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, requestStarting), "CURLOPT_PREREQFUNCTION");
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, watchProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    setTrustedCas(curl);

    const CURLcode result = curl_easy_perform(curl);
    if (result != CURLE_OK) {
        if (transfer.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
            throw WebError(WebError::Kind::TooLarge,
                           u"POST to %1 failed: the reply is larger than %2 bytes"_s.arg(
                               url, QString::number(ReplySizeLimit)));
        if (transfer.timedOut || result == CURLE_OPERATION_TIMEDOUT)
            throw WebError(WebError::Kind::Timeout,
                           (transfer.requestStarted ? u"POST to %1 failed: no whole reply within %2 ms"_s
                                                    : u"POST to %1 failed: no connection within %2 ms"_s)
                               .arg(url, QString::number(timeout)));
        const QString detail =
            errorText[0] ? QString::fromUtf8(errorText) : QString::fromUtf8(curl_easy_strerror(result));
        throw WebError(kindOf(result), u"POST to %1 failed: %2"_s.arg(url, detail));
    }

    char *contentType = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType);
    return decodeBody(transfer.body, contentType ? QByteArray(contentType) : QByteArray());
}

} // namespace

void initializeWebTransport()
{
    // Once per process; a thread that arrives while another sets up waits for it to finish.
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (result != CURLE_OK)
        throw WebError(WebError::Kind::Other, u"The HTTP library could not be set up: %1"_s.arg(
                                                  QString::fromUtf8(curl_easy_strerror(result))));
}

QString decodeReplyBody(const QByteArray &body, const QByteArray &contentType)
{
    return decodeBody(body, contentType);
}

QString PostForm(const QString &url, const QStringList &fields, int timeout)
{
    // The scheme is judged on a lower-case copy; the request goes to the URL as given.
    if (!url.toLower().startsWith(u"https://"_s))
        throw WebError(WebError::Kind::NotSecure,
                       u"POST to %1 refused: only https addresses are posted to"_s.arg(url));
    // The TLS library keeps state per thread and frees it only as that thread ends. A QThread's
    // wait() returns before its thread has ended, so a program that quit right after its worker
    // posted would free the library's globals at exit while the worker still freed its own, and
    // corrupt the heap. The transfer runs on a thread of its own, joined here, so that the
    // caller's thread never holds such state.
    QString reply;
    std::exception_ptr failure;
    std::thread transfer([&] {
        try {
            reply = postOnThisThread(url, fields, timeout);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    transfer.join();
    if (failure)
        std::rethrow_exception(failure);
    return reply;
}
