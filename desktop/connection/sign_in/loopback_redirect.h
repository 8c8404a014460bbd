// The listener on 127.0.0.1 to which the browser returns at the end of a Google sign-in. Anything on this
// machine can reach it, so only a request with the expected state ends the wait. UI thread only.
#pragma once

#include <QTcpServer>
#include <QUrlQuery>

#include <vector>

namespace halvorune::desktop::api {

class LoopbackRedirect final : public QObject {
    Q_OBJECT

public:
    // The ports are tried in order.
    explicit LoopbackRedirect(std::vector<quint16> ports);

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

    std::vector<quint16> ports_;
    QString expected_state_;
    QTcpServer server_;
};

}  // namespace halvorune::desktop::api
