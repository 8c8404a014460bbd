// A loopback HTTP server on a thread of its own that answers every request with a chunked body that never
// ends, written as fast as the connection takes it: faster than a client on a busy UI thread reads. A request
// for a path below "/moved/" is sent on to "/api/me" first.
#pragma once

#include <QThread>
#include <QUrl>

#include <atomic>

namespace halvorune::test {

class FloodingHttpServer {
public:
    FloodingHttpServer();
    ~FloodingHttpServer();

    FloodingHttpServer(const FloodingHttpServer&) = delete;
    FloodingHttpServer& operator=(const FloodingHttpServer&) = delete;

    QUrl url(const QString& path = {}) const;
    qint64 bytes_sent() const { return sent_; }

private:
    class Thread;

    std::atomic<quint16> port_ = 0;
    std::atomic<qint64> sent_ = 0;
    std::unique_ptr<QThread> thread_;
};

}  // namespace halvorune::test
