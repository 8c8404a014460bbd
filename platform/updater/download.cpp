#include "platform/updater/download.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkReply>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/updater/error.h"
#include "platform/user_agent.h"

namespace halvorune::platform::updater {
namespace {

constexpr int transfer_timeout_ms = 30'000;
// What the network may hold back while the destination takes its time: beyond it, Qt stops reading.
constexpr qint64 read_buffer_bytes = qint64{1} << 20;
constexpr std::chrono::milliseconds exit_poll{50};
constexpr int http_ok = 200;
constexpr char exit_message[] = "the program is exiting";

std::atomic<bool> exiting = false;

std::shared_mutex& exit_gate() {
    static auto* const gate = new std::shared_mutex;
    return *gate;
}

void end_downloads() {
    exiting = true;
    const std::scoped_lock all_ended(exit_gate());
}

void end_downloads_at_exit() {
    qAddPostRoutine(end_downloads);
}

// Empty for an address that may be asked.
QString objection_to(const QUrl& url) {
    const bool is_local = url.host() == u"localhost" || QHostAddress(url.host()).isLoopback();
    if (url.scheme() == u"https" || (url.scheme() == u"http" && is_local)) return {};
    return "packages come only over HTTPS, not from " +
           url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
}

bool is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One request, whose body goes on into `destination` when it is the package's. Gives why it failed, or
// nothing, and in `redirect` where the server sent us instead.
QString transfer_once(QNetworkAccessManager& network, const QUrl& url, QIODevice& destination,
                      qint64 most_bytes, Progress least, QUrl& redirect) {
    QNetworkRequest request(url);
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("User-Agent", user_agent());
    // Followed here rather than by Qt: Qt waits for a redirect to be allowed with the connection open, and
    // asks again for what it was redirected from when the server closes it meanwhile, after which the reply
    // may never finish.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(transfer_timeout_ms);
    const std::unique_ptr<QNetworkReply> reply(network.get(request));
    reply->setReadBufferSize(read_buffer_bytes);

    QString failure;
    const auto give_up = [&](const QString& why) {
        failure = why;
        reply->abort();
    };
    const auto status = [&reply] {
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    };
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        if (is_redirect(status())) {
            reply->readAll();  // What the redirect says of itself.
            return;
        }
        if (status() != http_ok) return give_up({});
        const QByteArray bytes = reply->readAll();
        if (destination.pos() + bytes.size() > most_bytes) return give_up("it is bigger than it may be");
        if (destination.write(bytes) != bytes.size()) give_up(destination.errorString());
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (exiting) give_up(exit_message);
    });
    poll.start(exit_poll);
    QTimer stall;
    qint64 checked_at = destination.pos();
    QObject::connect(&stall, &QTimer::timeout, &loop, [&] {
        const qint64 received = destination.pos();
        if (received - checked_at < least.least_bytes) {
            return give_up(QString("it stalled, with %1 bytes in %2 s")
                               .arg(QString::number(received - checked_at),
                                    QString::number(std::chrono::duration<double>(least.window).count())));
        }
        checked_at = received;
    });
    stall.start(least.window);
    loop.exec();

    if (!failure.isEmpty()) return failure;
    if (is_redirect(status())) {
        redirect = url.resolved(reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
        return {};
    }
    if (status() != 0 && status() != http_ok) return QString("HTTP %1").arg(status());
    return reply->error() == QNetworkReply::NoError ? QString() : reply->errorString();
}

// Gives why it failed, or nothing.
QString transfer(QUrl url, QIODevice& destination, qint64 most_bytes, Progress least) {
    QNetworkAccessManager network;
    const int most_redirects = QNetworkRequest().maximumRedirectsAllowed();
    for (int redirects = 0;; ++redirects) {
        QUrl redirect;
        if (QString failure = transfer_once(network, url, destination, most_bytes, least, redirect);
            !failure.isEmpty() || redirect.isEmpty()) {
            return failure;
        }
        if (redirects == most_redirects) return "it was redirected too often";
        if (url.scheme() == u"https" && redirect.scheme() != u"https")
            return "it was redirected from HTTPS to " +
                   redirect.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
        if (QString objection = objection_to(redirect); !objection.isEmpty()) return objection;
        url = redirect;
    }
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(end_downloads_at_exit)

std::shared_lock<std::shared_mutex> hold_off_exit() {
    std::shared_lock lock(exit_gate());
    require(!exiting, exit_message);
    return lock;
}

void download(const QUrl& url, QIODevice& destination, qint64 most_bytes, Progress least) {
    QString failure = objection_to(url);
    require(failure.isEmpty(), failure);
    // On a thread that Qt made, so that what the network leaves behind is gone when it has been joined.
    const std::unique_ptr<QThread> thread(
        QThread::create([&] { failure = transfer(url, destination, most_bytes, least); }));
    thread->start();
    thread->wait();
    require(failure.isEmpty(), url.fileName() + ": " + failure);
}

}  // namespace halvorune::platform::updater
