// One request, its redirects, and the answer. It takes a connection from the client's pool, and gives it
// back when the answer leaves it fit for another request. UI thread only.
#pragma once

#include <QBasicTimer>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFuture>
#include <QFutureWatcherBase>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

#include "desktop/api/futures.h"
#include "desktop/connection/http/http.h"
#include "desktop/connection/http/http_dialer.h"
#include "desktop/connection/http/http_message.h"
#include "desktop/connection/http/http_request.h"

class QSslSocket;

namespace halvorune::desktop::api {

class HttpClient;

class Exchange final : public QObject {
public:
    Exchange(HttpClient& client, HttpRequest request, AnswerLimits limits);
    ~Exchange() override;

    QFuture<Result<HttpAnswer>> start();

    // Takes a kept connection, opens one, or waits for one. `turn`: the client calls, as one has been kept
    // or closed, and this was the first to wait.
    void acquire(bool turn);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void start_deadline(std::chrono::milliseconds in);
    // The transfer time-out runs from now, and from each move after it.
    void start_stall();
    void moved();
    void wait_for_connection(bool first);
    void dial();
    void on_dialled(QSslSocket* socket);
    void send(bool may_reuse);
    void use(QSslSocket* socket, bool reused);
    void watch(QSslSocket* socket);
    void write_request();
    void read_answer();
    // Reads some of what the socket holds into the answer, and gives whether the answer took all of it.
    bool read_some();
    void on_ended();
    // `clean`: nothing came after the answer's end.
    void on_answer(bool clean);
    // The jar takes only what the answer's address may set.
    void take_cookies(const QList<QByteArray>& head);
    bool may_follow(const QUrl& target) const;
    // 307 and 308 keep the method and the body; 303 asks for the result with GET (HEAD stays HEAD), and 301
    // and 302 turn only POST into GET, as RFC 9110 (section 15.4) allows and clients do.
    void follow(const QUrl& target, int status);
    HttpAnswer answer() const;
    // Gives the connection back to the client, or closes it, and its place with it.
    void let_go(bool keep);
    void abandon();
    void end();
    void conclude(Result<HttpAnswer> result);

    HttpClient& client_;
    HttpRequest request_;
    const QUrl origin_;
    const AnswerLimits limits_;
    Promise<Result<HttpAnswer>> promise_;
    QFutureWatcherBase* cancel_watch_ = nullptr;
    QBasicTimer deadline_;
    QDeadlineTimer deadline_at_;
    QBasicTimer stall_;
    QElapsedTimer last_moved_;
    Route route_;
    QString route_key_;
    Dialer* dialer_ = nullptr;
    QSslSocket* socket_ = nullptr;
    QByteArray unsent_;  // Until the socket is connected.
    std::optional<AnswerReader> reader_;
    QString error_;  // The socket's, once it has failed.
    bool may_reuse_ = true;
    bool counted_ = false;  // It holds one of the route's places, for a connection open or opening.
    bool waiting_ = false;
    bool concluded_ = false;
    bool over_budget_ = false;  // It waits for others' answers to leave room.
    bool tls_ended_ = false;
    bool ended_ = false;  // The server has closed the connection.
    bool reused_ = false;
    bool retried_ = false;
    bool asked_proxy_ = false;
    int redirects_ = 0;
};

}  // namespace halvorune::desktop::api
