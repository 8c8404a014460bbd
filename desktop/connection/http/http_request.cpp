/*
 * Turns a request, its route and its cookies into the exact bytes to send: request line, headers,
 * blank line, body, appended in that order to one buffer. The caller gets either those bytes or an
 * error, never part of a request. A User-Agent, Accept-Language or Cookie header of the request's
 * own takes the place of the one made here, while headers that frame the message or concern the
 * connection are never copied from it.
 */
#include "desktop/connection/http/http_request.h"

#include <QLocale>

#include <algorithm>

#include "desktop/connection/http/http_dialer.h"
#include "desktop/connection/http/http_message.h"
#include "platform/user_agent.h"

namespace halvorune::desktop::api {
namespace {

// A header with an empty value counts as present too, so it holds back the default.
bool has_header(const HttpRequest& request, QByteArrayView name) {
    return std::ranges::any_of(request.headers, [name](const auto& header) {
        return name.compare(header.first, Qt::CaseInsensitive) == 0;
    });
}

// What Qt's manager sent: the system's language first, then English, then any. Asked once, not at every
// request.
const QByteArray& accept_language() {
    static const QByteArray language = [] {
        // "de_DE" gives "de-DE,en,*", and "en_US" gives "en-US,*", without English twice. "C"
        // names no language, so it reads as English.
        const QString system = QLocale::system().name().replace('_', '-');
        if (system == u"C") return QByteArray("en,*");
        if (system.startsWith(u"en-")) return (system + ",*").toLatin1();
        return (system + ",en,*").toLatin1();
    }();
    return language;
}

bool is_own_header(QByteArrayView name) {
    for (const QByteArrayView own :
         {"Host", "Content-Length", "Transfer-Encoding", "Connection", "Proxy-Authorization"}) {
        if (name.compare(own, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

}  // namespace

// Verbs are matched in their exact case, as HTTP has them: "get" is not idempotent here.
bool is_idempotent(QByteArrayView verb) {
    for (const QByteArrayView idempotent : {"GET", "HEAD", "OPTIONS", "TRACE", "PUT", "DELETE"}) {
        if (verb == idempotent) return true;
    }
    return false;
}

Result<QByteArray> request_bytes(const HttpRequest& request, const Route& route,
                                 const QByteArray& proxy_authorization,
                                 const QList<QNetworkCookie>& cookies) {
    if (!is_token(request.verb))
        return ApiError{.code = "bad_request", .message = "The method isn't a token"};
    // Written in one buffer, piece by piece, rather than joined of parts made each on their own.
    const QByteArray host = host_header(request.url);
    QByteArray bytes;
    bytes.reserve(512 + (request.body ? request.body->size() : 0));
    bytes += request.verb;
    bytes += ' ';
    if (route.forward) {
        bytes += request.url.scheme().toLatin1();
        bytes += "://";
        bytes += host;
    }
    bytes += request_target(request.url);
    bytes += " HTTP/1.1\r\n";
    const auto add_header = [&bytes](QByteArrayView name, QByteArrayView value) {
        bytes += name;
        bytes += ": ";
        bytes += value;
        bytes += "\r\n";
    };
    add_header("Host", host);
    if (!has_header(request, "User-Agent")) add_header("User-Agent", platform::user_agent());
    if (!has_header(request, "Accept-Language")) add_header("Accept-Language", accept_language());
    if (route.forward && !proxy_authorization.isEmpty())
        add_header("Proxy-Authorization", proxy_authorization);
    // Cookies that can't stand on one line are left out together, and the request still goes.
    if (!cookies.isEmpty() && !has_header(request, "Cookie")) {
        QByteArrayList pairs;
        for (const QNetworkCookie& cookie : cookies)
            pairs.push_back(cookie.toRawForm(QNetworkCookie::NameAndValueOnly));
        // A server's text goes back only as one line of its own.
        if (const QByteArray value = pairs.join("; "); is_sendable_header("Cookie", value))
            add_header("Cookie", value);
    }
    for (const auto& [name, value] : request.headers) {
        // Checked before the own headers are dropped, so a line break in a Host value refuses the
        // request, though that header would not be sent.
        if (!is_sendable_header(name, value)) {
            return ApiError{
                .code = "bad_request",
                .message = QString("The header %1 can't be sent as it is").arg(QString::fromLatin1(name))};
        }
        if (!is_own_header(name)) add_header(name, value);
    }
    // A request that may carry a body says that it carries none.
    const bool may_carry = request.verb == "POST" || request.verb == "PUT" || request.verb == "PATCH";
    // A POST without a body sends "Content-Length: 0"; a GET without one sends no length.
    if (request.body || may_carry)
        add_header("Content-Length", QByteArray::number(request.body ? request.body->size() : 0));
    bytes += "\r\n";
    if (request.body) bytes += *request.body;
    return bytes;
}

}  // namespace halvorune::desktop::api
