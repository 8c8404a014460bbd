#include "desktop/connection/http/http.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <functional>
#include <memory>

#include "desktop/api/futures.h"

namespace halvorune::desktop::api {
namespace {

// Why a reply was given up before its end, when it was.
struct Abandoned {
    int redirect_status = 0;
    bool too_big = false;
    bool too_late = false;
};

Result<HttpAnswer> read_answer(QNetworkReply& reply, const Abandoned& abandoned, const AnswerLimits& limits) {
    if (abandoned.redirect_status != 0) {
        return HttpAnswer{.status = abandoned.redirect_status,
                          .request_id = QString::fromUtf8(reply.rawHeader("X-Request-Id"))};
    }
    if (abandoned.too_big) {
        return ApiError{
            .code = "bad_response",
            .message = QString("The response is larger than %1 bytes").arg(limits.most_body_bytes)};
    }
    if (abandoned.too_late) {
        return ApiError{.code = "network",
                        .message = QString("No whole answer within %1 ms").arg(limits.deadline_ms)};
    }
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool was_cut = http_status::is_success(status) && reply.error() != QNetworkReply::NoError;
    if (status == http_status::no_answer || was_cut) {
        return ApiError{.code = "network", .message = reply.errorString()};
    }
    return HttpAnswer{.status = status,
                      .body = reply.isOpen() ? reply.readAll() : QByteArray(),  // A time-out closes it.
                      .request_id = QString::fromUtf8(reply.rawHeader("X-Request-Id"))};
}

}  // namespace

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
    const auto abandoned = std::make_shared<Abandoned>();
    const auto give_up = [reply, abandoned](auto reason) {
        if (!reply->isFinished()) {
            std::invoke(reason, *abandoned);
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
            give_up([status](Abandoned& why) { why.redirect_status = status; });
        }
    };
    if (asks) QObject::connect(reply, &QNetworkReply::redirected, reply, judge_redirect);
    const auto check_size = [reply, give_up, limits] {
        const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (declared > limits.most_body_bytes || reply->bytesAvailable() > limits.most_body_bytes) {
            give_up([](Abandoned& why) { why.too_big = true; });
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, check_size);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, check_size);
    QTimer::singleShot(limits.deadline_ms, reply,
                       [give_up] { give_up([](Abandoned& why) { why.too_late = true; }); });

    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, promise, abandoned, limits] {
        reply->deleteLater();
        promise.resolve(read_answer(*reply, *abandoned, limits));
    });
    return promise.future();
}

}  // namespace halvorune::desktop::api
