// The connections of each route: those in use, those kept for the next request, and the requests that wait
// for one, at most 6 connections a route. UI thread only.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <deque>
#include <map>
#include <vector>

class QSslSocket;

namespace halvorune::desktop::api {

class Exchange;

class ConnectionPool final : public QObject {
public:
    static constexpr int most_per_route = 6;
    // Well within the time that servers keep an idle connection open.
    static constexpr std::chrono::seconds idle_life{30};

    using QObject::QObject;

    // Null when none is kept that answered within `fresh_within`.
    QSslSocket* take(const QString& route, std::chrono::milliseconds fresh_within);
    // Whether a request may open another connection now; if not, it waits until `serve_next` gives it
    // its turn, the first to wait first.
    bool may_open(const QString& route);
    bool has_waiting(const QString& route);
    bool has_idle(const QString& route) const;
    void wait(const QString& route, Exchange& exchange, bool first);
    void stop_waiting(const QString& route, Exchange& exchange);
    void keep(const QString& route, QSslSocket* socket);
    void drop(const QString& route, QSslSocket* socket);
    void closed(const QString& route);
    void serve_next(const QString& route);
    // From here on, no request that waits is given a turn.
    void stop_serving() { stopped_ = true; }

private:
    struct IdleConnection {
        QSslSocket* socket;
        QElapsedTimer idle;
    };
    struct Route {
        int open = 0;
        std::vector<IdleConnection> idle;  // The newest last.
        std::deque<QPointer<Exchange>> waiting;
        int handing = 0;  // Turns given to waiting requests that have not taken them yet.
    };

    std::map<QString, Route> routes_;
    std::size_t idle_count_ = 0;
    bool stopped_ = false;
};

}  // namespace halvorune::desktop::api
