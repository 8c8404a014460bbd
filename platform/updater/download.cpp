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

// Gives why it failed, or nothing.
QString transfer(const QUrl& url, QIODevice& destination, qint64 most_bytes, Progress least) {
    QNetworkRequest request(url);
    request.setRawHeader("Cache-Control", "no-cache");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(transfer_timeout_ms);
    QNetworkAccessManager network;
    QNetworkReply* const reply = network.get(request);
    reply->setReadBufferSize(read_buffer_bytes);

    QString failure;
    const auto give_up = [&](const QString& why) {
        failure = why;
        reply->abort();
    };
    const auto status = [reply] {
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    };
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::redirected, &loop, [&](const QUrl& to) {
        if (const QString objection = objection_to(to); !objection.isEmpty()) return give_up(objection);
        emit reply->redirectAllowed();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        if (status() != http_ok) return give_up({});
        const QByteArray bytes = reply->readAll();
        if (destination.pos() + bytes.size() > most_bytes) return give_up("it is bigger than it may be");
        if (destination.write(bytes) != bytes.size()) give_up(destination.errorString());
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (exiting) give_up(exit_message);
    });
    poll.start(exit_poll);
    QTimer stall;
    qint64 checked_at = 0;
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
    if (status() != 0 && status() != http_ok) return QString("HTTP %1").arg(status());
    return reply->error() == QNetworkReply::NoError ? QString() : reply->errorString();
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
