#include "web/postform.h"

#include "platform/platform.h"
#include "web/exchange.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QStringDecoder>
#include <QUrl>

#include <exception>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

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

// Windows-1252, for a Qt that has no decoder of its own for it (Windows builds without ICU): Latin-1
// but for 0x80 to 0x9F, whose five unassigned bytes stay the control characters of their value.
QString decodeWindows1252(const QByteArray &body)
{
    static constexpr char16_t high[32] = {
        u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
        u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F',
        u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
        u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178'};
    QString text;
    text.reserve(body.size());
    for (const char byte : body) {
        const auto value = static_cast<unsigned char>(byte);
        text += value >= 0x80 && value < 0xA0 ? QChar(high[value - 0x80]) : QChar(char16_t(value));
    }
    return text;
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
        const QByteArray name = charset.toLower();
        if (name == "windows-1252" || name == "cp1252" || name == "x-cp1252")
            return decodeWindows1252(body);
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    return utf8.decode(body);
}

// What goes on the wire, byte for byte: the request line, Host, Accept, Connection, Content-Type,
// Content-Length, the form. No User-Agent, no Accept-Encoding, no Accept-Language: the service is
// told nothing about the client that the fields do not say.
QByteArray requestBytes(const QUrl &address, const QByteArray &form)
{
    QByteArray target = address.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (address.hasQuery())
        target += '?' + address.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = address.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (address.port() != -1 && address.port() != 443)
        host += ':' + QByteArray::number(address.port());
    return "POST " + target + " HTTP/1.1\r\nHost: " + host +
           "\r\nAccept: */*\r\nConnection: close\r\n"
           "Content-Type: application/x-www-form-urlencoded; charset=utf-8\r\nContent-Length: " +
           QByteArray::number(form.size()) + "\r\n\r\n" + form;
}

// The exchange's entry in its module beside the program's own file (exchange.h), loaded by the
// first call and kept to the end of the run: Qt Network and its TLS back end keep state that lives
// as long as the process. Raises (Kind::Other) when the module cannot be loaded, at every call.
ExchangeEntry *exchangeEntry(const QString &url)
{
    static std::once_flag once;
    static ExchangeEntry *entry = nullptr;
    static QString failure;
    std::call_once(once, [] {
        const QString program = QString::fromStdString(platform::current().programPath());
        QLibrary module(QFileInfo(program).absolutePath() + u'/' + QLatin1StringView(ExchangeModuleFile));
        module.setLoadHints(QLibrary::PreventUnloadHint);
        entry = reinterpret_cast<ExchangeEntry *>(module.resolve(ExchangeEntryName));
        if (!entry)
            failure = module.errorString();
    });
    if (!entry)
        throw WebError(WebError::Kind::Other,
                       u"POST to %1 failed: the web exchange cannot be loaded: %2"_s.arg(url, failure));
    return entry;
}

// The whole transfer, on the thread that calls it: Qt's TLS back end and the TLS library keep
// state for this thread from here on.
QString postOnThisThread(const QString &url, const QStringList &fields, int timeout)
{
    if (!QCoreApplication::instance())
        throw WebError(WebError::Kind::Other,
                       u"POST to %1 failed: there is no application object"_s.arg(url));
    const QUrl address(url, QUrl::StrictMode);
    if (!address.isValid() || address.host().isEmpty())
        throw WebError(WebError::Kind::Other, u"POST to %1 failed: not a valid address"_s.arg(url));
    ExchangeEntry *exchange = exchangeEntry(url);
    ExchangeOutcome outcome;
    exchange(url, requestBytes(address, encodeForm(fields)), timeout, outcome);
    if (outcome.failed)
        throw WebError(outcome.kind, outcome.message);
    return decodeBody(outcome.reply.body, outcome.reply.contentType);
}

} // namespace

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
    // caller's thread never holds such state; the thread's event loop serves the socket, so a
    // caller needs no loop of its own.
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
