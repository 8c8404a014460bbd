#include "desktop/connection/http/connection_pool.h"

#include <QSslSocket>
#include <QTimer>

#include <algorithm>
#include <limits>

#include "desktop/connection/http/exchange.h"

namespace halvorune::desktop::api {
namespace {

// As many as two origins may have open.
constexpr std::size_t most_idle_connections = 2 * ConnectionPool::most_per_route;

}  // namespace

QSslSocket* ConnectionPool::take(const QString& route, std::chrono::milliseconds fresh_within) {
    Route& pool = routes_[route];
    // The newest first: the server is the likeliest to have kept it.
    while (!pool.idle.empty()) {
        const IdleConnection newest = pool.idle.back();
        pool.idle.pop_back();
        --idle_count_;
        const bool alive = newest.idle.elapsed() < std::chrono::milliseconds(idle_life).count() &&
                           newest.socket->state() == QAbstractSocket::ConnectedState;
        if (alive && newest.idle.elapsed() < fresh_within.count()) return newest.socket;
        // Too old for this request: its place goes to a new one.
        newest.socket->abort();
        newest.socket->deleteLater();
        --pool.open;
        if (!alive) continue;
        return nullptr;
    }
    return nullptr;
}

bool ConnectionPool::may_open(const QString& route) {
    Route& pool = routes_[route];
    // A kept connection that this request could not take gives its place up.
    if (pool.open >= most_per_route && !pool.idle.empty()) {
        drop(route, pool.idle.front().socket);
    }
    if (pool.open >= most_per_route) return false;
    ++pool.open;
    return true;
}

bool ConnectionPool::has_waiting(const QString& route) {
    const Route& pool = routes_[route];
    return pool.handing > 0 ||
           std::ranges::any_of(pool.waiting, [](const QPointer<Exchange>& each) { return !each.isNull(); });
}

bool ConnectionPool::has_idle(const QString& route) const {
    const auto it = routes_.find(route);
    return it != routes_.end() && !it->second.idle.empty();
}

void ConnectionPool::wait(const QString& route, Exchange& exchange, bool first) {
    std::deque<QPointer<Exchange>>& waiting = routes_[route].waiting;
    if (first) {
        waiting.emplace_front(&exchange);
    } else {
        waiting.emplace_back(&exchange);
    }
}

void ConnectionPool::stop_waiting(const QString& route, Exchange& exchange) {
    std::erase(routes_[route].waiting, &exchange);
}

void ConnectionPool::keep(const QString& route, QSslSocket* socket) {
    socket->setParent(this);
    QElapsedTimer idle;
    idle.start();
    Route& pool = routes_[route];
    pool.idle.push_back({.socket = socket, .idle = idle});
    ++idle_count_;
    // One that a request waits for goes to it: closing it would make that request open another.
    if (!has_waiting(route) && idle_count_ > most_idle_connections) {
        // The one that has waited longest, whichever its route.
        const auto oldest = std::ranges::min_element(routes_, {}, [](const auto& each) {
            return each.second.idle.empty() ? std::numeric_limits<qint64>::max()
                                            : -each.second.idle.front().idle.elapsed();
        });
        drop(oldest->first, oldest->second.idle.front().socket);
    }
    serve_next(route);
}

void ConnectionPool::drop(const QString& route, QSslSocket* socket) {
    Route& pool = routes_[route];
    if (std::erase_if(pool.idle, [socket](const IdleConnection& idle) { return idle.socket == socket; }) == 0)
        return;
    --idle_count_;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    closed(route);
}

void ConnectionPool::closed(const QString& route) {
    --routes_[route].open;
    serve_next(route);
}

void ConnectionPool::serve_next(const QString& route) {
    if (stopped_) return;
    std::deque<QPointer<Exchange>>& waiting = routes_[route].waiting;
    while (!waiting.empty()) {
        const QPointer<Exchange> next = waiting.front();
        waiting.pop_front();
        if (next) {
            // Not from within another request's handling of its answer, which may end with the client. Until
            // then, the place is this one's, and a newcomer waits behind.
            ++routes_[route].handing;
            QTimer::singleShot(0, this, [this, route, next] {
                --routes_[route].handing;
                next ? next->acquire(true) : serve_next(route);
            });
            return;
        }
    }
}

}  // namespace halvorune::desktop::api
