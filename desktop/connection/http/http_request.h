// A request as a caller gives it, and the bytes that go on the wire for it.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QNetworkCookie>
#include <QUrl>

#include <optional>
#include <utility>
#include <vector>

#include "desktop/api/api_error.h"

namespace halvorune::desktop::api {

struct Route;

struct HttpRequest {
    QByteArray verb = "GET";
    QUrl url;
    // Host, Content-Length, Transfer-Encoding, Connection and Proxy-Authorization are the client's own, and
    // not taken from here; User-Agent, Accept-Language and Cookie are the client's unless given.
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    std::optional<QByteArray> body;
    // The request carries no credential, so a redirect may lead anywhere but from HTTPS to plain HTTP.
    bool follows_other_origins = false;
};

// RFC 9110, section 9.2.2: what may be sent twice with the same effect as once.
bool is_idempotent(QByteArrayView verb);

// `proxy_authorization`: for a proxy that takes whole requests, which have the absolute form.
Result<QByteArray> request_bytes(const HttpRequest& request, const Route& route,
                                 const QByteArray& proxy_authorization, const QList<QNetworkCookie>& cookies);

}  // namespace halvorune::desktop::api
