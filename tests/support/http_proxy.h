// A loopback HTTP proxy of the tests' own: it opens tunnels (CONNECT) and passes on whole requests in
// absolute form, to host names that only it can resolve, as a proxy in front of a network does. With a TLS
// identity it ends the tunnels' TLS itself and passes what is inside on as plain HTTP, so that a server of
// plain HTTP stands for one of HTTPS. It serves while the event loop runs.
#pragma once

#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QUrl>

#include <optional>
#include <utility>
#include <vector>

#include "tests/support/test_certificates.h"

namespace halvorune::test {

// Sets the variables through which Linux names proxies, with all others cleared, and puts them back.
class ProxyVariables {
public:
    explicit ProxyVariables(const std::vector<std::pair<const char*, QString>>& values) {
        for (const char* name : names) {
            saved_.emplace_back(name, qgetenv(name));
            qunsetenv(name);
        }
        for (const auto& [name, value] : values) qputenv(name, value.toUtf8());
    }
    ~ProxyVariables() {
        for (const auto& [name, value] : saved_) {
            if (value.isNull()) {
                qunsetenv(name);
            } else {
                qputenv(name, value);
            }
        }
    }

private:
    static constexpr const char* names[] = {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                                            "all_proxy",  "ALL_PROXY",   "no_proxy",   "NO_PROXY"};
    std::vector<std::pair<const char*, QByteArray>> saved_;
};

class HttpProxy {
public:
    explicit HttpProxy(std::optional<TlsIdentity> tls = {});
    ~HttpProxy();

    HttpProxy(const HttpProxy&) = delete;
    HttpProxy& operator=(const HttpProxy&) = delete;

    // "http://127.0.0.1:PORT", with `user_info` ("user:password") when not empty.
    QUrl url(const QString& user_info = {}) const;

    struct Request {
        QByteArray line;  // "CONNECT host:port", "GET http://host:port/path", without the protocol.
        QHash<QByteArray, QByteArray> headers;  // By lower-case name.
    };
    std::vector<Request> requests;

    QHash<QString, QHostAddress> hosts;  // The names that it resolves.
    int refusal = 0;                     // The status of every answer to CONNECT, when not 0.
    QByteArray credentials;              // "user:password" that it asks for, when not empty.

private:
    class Server;
    class Link;

    std::unique_ptr<Server> server_;
    std::optional<TlsIdentity> tls_;
};

}  // namespace halvorune::test
