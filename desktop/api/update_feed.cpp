#include "desktop/api/update_feed.h"

#include <QJsonDocument>
#include <QJsonValue>

namespace halvorune::desktop::api {
namespace {

UpdateFeedError invalid(const QString& message) {
    return {.kind = UpdateFeedError::Kind::invalid, .message = message};
}

UpdateFeedResult with_notes(UpdateFeedDocument document, const QJsonValue& notes) {
    if (notes.isUndefined() || notes.isNull()) return document;
    if (!notes.isObject()) return invalid("notes aren't an object");
    if (notes["id"].toString().isEmpty()) return invalid("notes have no id");
    if (!notes["markdown"].isString()) return invalid("notes have no markdown");
    document.notes = {.id = notes["id"].toString(), .markdown = notes["markdown"].toString()};
    return document;
}

}  // namespace

UpdateFeedResult parse_update_feed(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) return invalid(error.errorString());
    if (!json.isObject()) return invalid("not an object");

    const auto latest = parse_version(json["latest"].toString());
    if (!latest) return invalid("no latest version");
    const auto minimum = parse_version(json["minimum"].toString());
    if (!minimum) return invalid("no minimum version");
    if (latest->is_below(*minimum)) {
        return invalid(
            QString("minimum %1 is above latest %2").arg(minimum->to_string(), latest->to_string()));
    }
    return with_notes({.latest = *latest, .minimum = *minimum}, json["notes"]);
}

QUrl feed_url(const QUrl& base) {
    if (base.isEmpty()) return {};
    // Encoded, so that an escaped "%" or "/" in the path stays what it was.
    const QString folder = base.path(QUrl::FullyEncoded);
    QUrl url = base;
    url.setPath(folder + (folder.endsWith('/') ? "feed.json" : "/feed.json"), QUrl::TolerantMode);
    return url;
}

}  // namespace halvorune::desktop::api
