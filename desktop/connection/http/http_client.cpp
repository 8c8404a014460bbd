#include "desktop/connection/http/http_client.h"

#include <QAuthenticator>
#include <QStringBuilder>

#include "desktop/connection/http/exchange.h"
#include "desktop/connection/http/proxy_tunnel.h"

namespace halvorune::desktop::api {
namespace {

constexpr std::size_t most_known_routes = 64;

}  // namespace

HttpClient::HttpClient(QObject* parent) : QObject(parent), sessions_(new TlsSessions(this)) {}

HttpClient::~HttpClient() {
    // Before the pool goes: each gives its place back as it goes.
    pool_.stop_serving();
    const QObjectList children = this->children();
    for (QObject* child : children) delete dynamic_cast<Exchange*>(child);
}

QFuture<Result<HttpAnswer>> HttpClient::send(HttpRequest request, AnswerLimits limits) {
    return (new Exchange(*this, std::move(request), limits))->start();
}

qint64 HttpClient::answer_bytes_held() {
    return answer_budget().held();
}

void HttpClient::set_answer_budget(qint64 bytes) {
    answer_budget().set_limit(bytes);
}

const HttpClient::KnownRoute* HttpClient::route_for(const QUrl& url) {
    const QString origin = url.scheme() % u' ' % url.host() % u' ' % QString::number(url.port(-1));
    const auto known = routes_.find(origin);
    if (known != routes_.end() && pool_.has_idle(known->second.key)) return &known->second;
    // A new connection goes where the system's proxy settings say today.
    std::optional<Route> route = api::route_for(url);
    if (!route) {
        if (known != routes_.end()) routes_.erase(known);
        return nullptr;
    }
    if (routes_.size() >= most_known_routes) routes_.clear();  // Whatever redirects lead through.
    QString key = route->key();
    return &(routes_[origin] = {.route = std::move(*route), .key = std::move(key)});
}

QByteArray HttpClient::proxy_authorization(const Route& route) const {
    if (!route.forward) return {};
    const auto known = proxy_credentials_.find(route.key());
    if (known == proxy_credentials_.end()) return {};
    return "Basic " + (known->second.first + ':' + known->second.second).toUtf8().toBase64();
}

// As Qt's sockets answer a proxy: with the proxy's own user and password, else with what the signal's
// receivers give. Only Basic is spoken to a proxy that takes whole requests.
bool HttpClient::answer_proxy(const Route& route, const QByteArray& challenge) {
    if (!offers_basic(challenge)) return false;
    QAuthenticator authenticator;
    authenticator.setUser(route.proxy.user());
    authenticator.setPassword(route.proxy.password());
    if (authenticator.user().isEmpty()) emit proxy_authentication_required(route.proxy, &authenticator);
    if (authenticator.user().isEmpty()) return false;
    proxy_credentials_[route.key()] = {authenticator.user(), authenticator.password()};
    return true;
}

}  // namespace halvorune::desktop::api
