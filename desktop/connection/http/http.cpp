#include "desktop/connection/http/http.h"

#include <QJsonDocument>

namespace halvorune::desktop::api {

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

}  // namespace halvorune::desktop::api
