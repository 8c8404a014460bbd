// A loopback HTTP server whose handler may answer later, and which can play an outage.
#pragma once

#include <QAbstractHttpServer>

#include <functional>

#include "stage/net/http.h"

namespace halvorune::stage {

// Does nothing once the client has gone.
using Respond = std::function<void(const HttpResponse&)>;

class HttpServer final : public QAbstractHttpServer {
public:
    using Handler = std::function<void(const HttpRequest&, Respond)>;

    explicit HttpServer(Handler handler);

    QUrl url() const;
    // While down it keeps its port, so that no other program can take it, and drops whoever calls.
    void set_up(bool up);

private:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

    Handler handler_;
    quint16 port_ = 0;
    bool up_ = true;
};

}  // namespace halvorune::stage
