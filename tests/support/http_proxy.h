// A loopback HTTP proxy of the tests' own, SOCKS5 too: it opens tunnels (CONNECT, SOCKS5) and passes on
// whole requests in absolute form, to host names that only it can resolve, as a proxy in front of a network
// does. With a TLS identity it ends the tunnels' TLS itself and passes what is inside on as plain HTTP, so
// that a server of plain HTTP stands for one of HTTPS. It serves while the event loop runs.
#pragma once

#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QUrl>

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "tests/support/test_certificates.h"

namespace halvorune::test {

// Names the system's proxies for plain HTTP and for HTTPS ("http", "https"; an HTTP proxy, or SOCKS5 as
// "socks5://"), and none else, while it lives. On Linux these are the variables that Qt reads; on Windows,
// where Qt asks the system's settings (and PAC), which a test may not change for the whole machine, and for
// SOCKS5, which comes from a desktop's settings or PAC, the application's proxy factory answers as the
// settings would.
class SystemProxies {
public:
    explicit SystemProxies(const std::map<QString, QUrl>& by_scheme = {});
    ~SystemProxies();

    SystemProxies(const SystemProxies&) = delete;
    SystemProxies& operator=(const SystemProxies&) = delete;

private:
    std::vector<std::pair<const char*, QByteArray>> saved_;
    bool factory_ = false;
};

class HttpProxy {
public:
    explicit HttpProxy(const std::optional<TlsIdentity>& tls = {});
    ~HttpProxy();

    HttpProxy(const HttpProxy&) = delete;
    HttpProxy& operator=(const HttpProxy&) = delete;

    // "http://127.0.0.1:PORT", with `user_info` ("user:password") when not empty.
    QUrl url(const QString& user_info = {}) const;

    struct Request {
        QByteArray line;  // "CONNECT host:port", "SOCKS host:port", "GET http://host:port/path".
        QHash<QByteArray, QByteArray> headers;  // By lower-case name.
    };
    std::vector<Request> requests;

    QHash<QString, QHostAddress> hosts;               // The names that it resolves.
    int refusal = 0;                                  // The status of every answer to CONNECT, when not 0.
    QByteArray credentials;                           // "user:password" that it asks for, when not empty.
    QByteArray challenge = R"(Basic realm="tests")";  // What it asks for them with.

private:
    class Server;
    class Link;

    std::unique_ptr<Server> server_;
};

}  // namespace halvorune::test
