#include "desktop/connection/http/http.h"

#include <QJsonDocument>
#include <QNetworkReply>

#include "desktop/api/futures.h"

namespace halvorune::desktop::api {
namespace {

Result<HttpAnswer> read_answer(QNetworkReply& reply) {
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

QFuture<Result<HttpAnswer>> await_answer(QNetworkReply* reply) {
    const Promise<Result<HttpAnswer>> promise;
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, promise] {
        reply->deleteLater();
        promise.resolve(read_answer(*reply));
    });
    return promise.future();
}

}  // namespace halvorune::desktop::api
