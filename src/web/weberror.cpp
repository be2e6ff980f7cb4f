// WebError on its own, for the web module as well as the program (web/exchange.h).
#include "web/postform.h"

WebError::WebError(Kind kind, const QString &message)
    : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message)
{}
