#include "desktop/connection/http/http_request.h"

#include <QLocale>

#include <algorithm>

#include "desktop/connection/http/http_dialer.h"
#include "desktop/connection/http/http_message.h"
#include "platform/user_agent.h"

namespace halvorune::desktop::api {
namespace {

bool has_header(const HttpRequest& request, QByteArrayView name) {
    return std::ranges::any_of(request.headers, [name](const auto& header) {
        return name.compare(header.first, Qt::CaseInsensitive) == 0;
    });
}

// What Qt's manager sent: the system's language first, then English, then any. Asked once, not at every
// request.
QByteArray accept_language() {
    static const QByteArray language = [] {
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
    const QByteArray target = route.forward ? request.url.scheme().toLatin1() + "://" +
                                                  host_header(request.url) + request_target(request.url)
                                            : request_target(request.url);
    QByteArray bytes =
        request.verb + ' ' + target + " HTTP/1.1\r\nHost: " + host_header(request.url) + "\r\n";
    if (!has_header(request, "User-Agent")) bytes += "User-Agent: " + platform::user_agent() + "\r\n";
    if (!has_header(request, "Accept-Language")) bytes += "Accept-Language: " + accept_language() + "\r\n";
    if (route.forward && !proxy_authorization.isEmpty())
        bytes += "Proxy-Authorization: " + proxy_authorization + "\r\n";
    if (!cookies.isEmpty() && !has_header(request, "Cookie")) {
        QByteArrayList pairs;
        for (const QNetworkCookie& cookie : cookies)
            pairs.push_back(cookie.toRawForm(QNetworkCookie::NameAndValueOnly));
        // A server's text goes back only as one line of its own.
        if (const QByteArray value = pairs.join("; "); is_sendable_header("Cookie", value))
            bytes += "Cookie: " + value + "\r\n";
    }
    for (const auto& [name, value] : request.headers) {
        if (!is_sendable_header(name, value)) {
            return ApiError{
                .code = "bad_request",
                .message = QString("The header %1 can't be sent as it is").arg(QString::fromLatin1(name))};
        }
        if (!is_own_header(name)) bytes += name + ": " + value + "\r\n";
    }
    // A request that may carry a body says that it carries none.
    const bool may_carry = request.verb == "POST" || request.verb == "PUT" || request.verb == "PATCH";
    if (request.body || may_carry) {
        bytes += "Content-Length: " + QByteArray::number(request.body ? request.body->size() : 0) + "\r\n";
    }
    return bytes + "\r\n" + request.body.value_or(QByteArray());
}

}  // namespace halvorune::desktop::api
