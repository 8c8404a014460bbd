#include "desktop/connection/http/http.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <functional>
#include <memory>

#include "desktop/api/formats.h"
#include "desktop/api/futures.h"

namespace halvorune::desktop::api {
namespace {

// What the network thread may read ahead of the UI thread.
constexpr qint64 read_ahead_bytes = 1 << 20;

// The body so far, and why the reply was given up before its end, when it was.
struct Transfer {
    QByteArray body;
    int redirect_status = 0;
    bool too_big = false;
    bool too_late = false;
};

Result<HttpAnswer> read_answer(QNetworkReply& reply, Transfer& transfer, const AnswerLimits& limits) {
    if (reply.isOpen()) transfer.body += reply.readAll();  // A time-out closes it.
    transfer.too_big |= transfer.body.size() > limits.most_body_bytes;
    if (transfer.redirect_status != 0) {
        return HttpAnswer{.status = transfer.redirect_status,
                          .request_id = QString::fromUtf8(reply.rawHeader("X-Request-Id"))};
    }
    if (transfer.too_big) {
        return ApiError{
            .code = "bad_response",
            .message = QString("The response is larger than %1 bytes").arg(limits.most_body_bytes)};
    }
    if (transfer.too_late) {
        return ApiError{.code = "network",
                        .message = QString("No whole answer within %1 ms").arg(limits.deadline_ms)};
    }
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool was_cut = http_status::is_success(status) && reply.error() != QNetworkReply::NoError;
    if (status == http_status::no_answer || was_cut) {
        return ApiError{.code = "network", .message = reply.errorString()};
    }
    return HttpAnswer{.status = status,
                      .body = std::move(transfer.body),
                      .request_id = QString::fromUtf8(reply.rawHeader("X-Request-Id"))};
}

// Without a bound on its buffer, the network thread reads on as fast as the server sends and queues it all
// for the UI thread, and while more is queued, Qt holds back `readyRead`: a UI thread that is behind would
// hear of none of it, and count nothing. With a bound, the network thread stops once that much waits to be
// read, the queue drains, and `readyRead` comes.
//
// The network thread drops a bound that comes before it has started the request, and reads without one
// until another comes. A request without a body starts as it is made (`send_bounded`), so the bound given at
// once comes right behind the start in that thread's queue, while it has yet to connect; only a UI thread
// held up between the two lets it read a while without one. One with a body starts at the next turn of the
// event loop, so the bound is given again then, before that thread can ask this one for the body: it reads no
// answer before the body is sent.
//
// A redirect that is followed is a new request on that thread, which knows nothing of the bound until it is
// given again. The reply makes that request one or two turns after it is allowed (two once its own handler
// is connected ahead of this one's), so the bound is given again now and at each of the next three turns, the
// last right behind that start; and whenever this thread hears that a request is connecting or was sent.
void read_ahead_at_most(QNetworkReply* reply, qint64 bytes, int turns = 2) {
    reply->setReadBufferSize(bytes);
    if (turns > 1) {
        QMetaObject::invokeMethod(
            reply, [reply, bytes, turns] { read_ahead_at_most(reply, bytes, turns - 1); },
            Qt::QueuedConnection);
    }
}

void keep_reading_ahead_at_most(QNetworkReply* reply, qint64 bytes) {
    const auto again = [reply, bytes] { read_ahead_at_most(reply, bytes, 1); };
    read_ahead_at_most(reply, bytes);
    QObject::connect(reply, &QNetworkReply::redirectAllowed, reply,
                     [reply, bytes] { read_ahead_at_most(reply, bytes, 4); });
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, reply, again);
    QObject::connect(reply, &QNetworkReply::requestSent, reply, again);
}

}  // namespace

QNetworkReply* send_bounded(QNetworkAccessManager& network, QNetworkRequest request, const QByteArray& verb,
                            const std::optional<QJsonObject>& body) {
    if (body) return network.sendCustomRequest(request, verb, compact_json(*body));
    // As an empty body would have it, which would start the request only at the next turn.
    request.setHeader(QNetworkRequest::ContentLengthHeader, 0);
    return network.sendCustomRequest(request, verb);
}

QNetworkRequest bounded_request(const QUrl& url) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    return request;
}

bool same_origin(const QUrl& a, const QUrl& b) {
    const int default_port = a.scheme() == u"https" ? 443 : 80;
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(default_port) == b.port(default_port);
}

QUrl url_below(const QUrl& base, const QString& path) {
    QString prefix = base.path(QUrl::FullyEncoded);
    while (prefix.endsWith('/')) prefix.chop(1);

    QUrl url = base;
    url.setPath(prefix + path.section('?', 0, 0), QUrl::TolerantMode);
    if (path.contains('?')) url.setQuery(path.section('?', 1));
    return url;
}

QByteArray encode_form(const FormItems& items) {
    QByteArrayList pairs;
    for (const auto& [key, value] : items) {
        pairs.append(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value));
    }
    return pairs.join('&');
}

QUrlQuery decode_form(QString encoded) {
    return QUrlQuery(encoded.replace('+', "%20"));
}

QByteArray client_header(const QString& version) {
    return "app/" + version.toUtf8();
}

QString text_or(const QJsonValue& member, const QString& otherwise) {
    const QString text = member.toString();
    return text.isEmpty() ? otherwise : text;
}

QJsonObject HttpAnswer::json() const {
    return QJsonDocument::fromJson(body).object();
}

void prepare_network(QNetworkAccessManager& network) {
    network.setTransferTimeout(transfer_timeout_ms);
    network.setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
}

QFuture<Result<HttpAnswer>> await_answer(QNetworkReply* reply, AnswerLimits limits) {
    const Promise<Result<HttpAnswer>> promise;
    const auto transfer = std::make_shared<Transfer>();
    const auto give_up = [reply, transfer](auto reason) {
        if (!reply->isFinished()) {
            std::invoke(reason, *transfer);
            reply->abort();
        }
    };

    // By the time the reply asks, its own URL is already the target's. Under any other policy the manager
    // follows by itself, and only tells.
    const int manager_policy = reply->manager() ? reply->manager()->redirectPolicy() : -1;
    const bool asks =
        reply->request().attribute(QNetworkRequest::RedirectPolicyAttribute, manager_policy).toInt() ==
        QNetworkRequest::UserVerifiedRedirectPolicy;
    const auto judge_redirect = [reply, give_up, origin = reply->url()](const QUrl& target) {
        if (same_origin(origin, origin.resolved(target))) {
            emit reply->redirectAllowed();
        } else {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            give_up([status](Transfer& why) { why.redirect_status = status; });
        }
    };
    if (asks) QObject::connect(reply, &QNetworkReply::redirected, reply, judge_redirect);
    const auto too_big = [give_up] { give_up([](Transfer& why) { why.too_big = true; }); };
    const auto check_declared_size = [reply, too_big, limits] {
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > limits.most_body_bytes)
            too_big();
    };
    // Taken from the reply as it comes, so that what it holds is bounded as well as what it has received.
    const auto take = [reply, transfer, too_big, limits] {
        transfer->body += reply->read(limits.most_body_bytes + 1 - transfer->body.size());
        if (transfer->body.size() > limits.most_body_bytes) too_big();
    };
    keep_reading_ahead_at_most(reply, std::min(read_ahead_bytes, limits.most_body_bytes + 1));
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, check_declared_size);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    // Owned by the reply, so that it goes with it: a timer of its own would hold the transfer, and all that
    // it read, until the deadline.
    auto* const deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply,
                     [give_up] { give_up([](Transfer& why) { why.too_late = true; }); });
    deadline->start(limits.deadline_ms);

    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, promise, transfer, limits] {
        reply->deleteLater();
        promise.resolve(read_answer(*reply, *transfer, limits));
        *transfer = {};
    });
    return promise.future();
}

}  // namespace halvorune::desktop::api
