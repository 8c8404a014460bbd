// The listener on 127.0.0.1 to which the browser returns at the end of a Google sign-in. Anything on this
// machine can reach it, so only a request with the expected state ends the wait. UI thread only.
#pragma once

#include <QPointer>
#include <QTcpServer>
#include <QUrlQuery>

#include <chrono>
#include <deque>
#include <vector>

namespace halvorune::desktop::api {

struct LoopbackLimits {
    std::chrono::milliseconds idle_timeout{5'000};  // For a connection to send its request.
    int most_connections = 16;                      // Beyond them, the oldest is closed.
};

class LoopbackRedirect final : public QObject {
    Q_OBJECT

public:
    // The ports are tried in order.
    explicit LoopbackRedirect(std::vector<quint16> ports, LoopbackLimits limits = {});

    // False when every port is taken.
    bool listen(const QString& state);
    void close();

    // Empty unless it is listening.
    QString redirect_uri() const;

signals:
    // Once for each `listen`, after the listener has closed.
    void answered(const QUrlQuery& query);

private:
    void accept_connections();
    void read_request(QTcpSocket& socket);
    void answer(QTcpSocket& socket, const QByteArray& request_line);
    void respond(QTcpSocket& socket, const QByteArray& response);
    void forget(QTcpSocket& socket);

    std::vector<quint16> ports_;
    LoopbackLimits limits_;
    QString expected_state_;
    QTcpServer server_;
    std::deque<QPointer<QTcpSocket>> waiting_;  // Those that have not had their answer, oldest first.
};

}  // namespace halvorune::desktop::api
