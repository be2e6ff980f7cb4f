// The web exchange behind PostForm: one request over TLS, its reply read within its bounds. It lives
// in a module of its own (quorvane-web, beside the program), which PostForm loads at its first
// call, so that Qt Network and the libraries it brings (Kerberos, libproxy, brotli) are not loaded
// at every start of a program that makes at most one request a day. Only this header is shared
// between the two: Qt Core types, no Qt Network.
#pragma once

#include "web/postform.h"

#include <QByteArray>
#include <QString>

// A reply as it came; the program decodes the body (postform.cpp).
struct ExchangeReply
{
    QByteArray body;
    QByteArray contentType;
};

// What one exchange gave: the reply, or the failure.
struct ExchangeOutcome
{
    bool failed = false;
    WebError::Kind kind = WebError::Kind::Other;
    QString message;
    ExchangeReply reply;
};

// The module's one entry, exported under ExchangeEntryName: posts the request bytes `request` to
// `url` (an https URL that parses) on the calling thread, with the bounds of PostForm's `timeout`,
// and fills `outcome`. Throws nothing: the outcome carries every failure across the module's edge.
using ExchangeEntry = void(const QString &url, const QByteArray &request, int timeout,
                           ExchangeOutcome &outcome);
inline constexpr char ExchangeEntryName[] = "quorvaneWebExchange";

// The module's file, beside the program's own file.
#ifdef Q_OS_WIN
inline constexpr char ExchangeModuleFile[] = "quorvane-web.dll";
#else
inline constexpr char ExchangeModuleFile[] = "quorvane-web.so";
#endif
