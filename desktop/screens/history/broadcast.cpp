#include "desktop/screens/history/broadcast.h"

#include <tuple>

#include "desktop/api/formats.h"

namespace halvorune::desktop::history {

namespace {

std::optional<int> read_count(const QJsonValue& json) {
    return json.isDouble() ? std::optional(json.toInt()) : std::nullopt;
}

QDateTime local_time(const QString& text) {
    return api::parse_time(text).toLocalTime();
}

}  // namespace

std::optional<Broadcast> read_broadcast(const QJsonValue& json) {
    Broadcast broadcast{.id = json["id"].toString(),
                        .channel_id = json["channel_id"].toString(),
                        .uplink_session_id = json["uplink_session_id"].toString(),
                        .title = json["title"].toString(),
                        .state = json["state"].toString(),
                        .started_at = json["started_at"].toString(),
                        .ended_at = json["ended_at"].toString(),
                        .streamer = json["streamed_by"]["name"].toString(),
                        .viewers = read_count(json["viewers"]),
                        .viewer_sessions = read_count(json["watch_sessions"]["viewer"]),
                        .team_sessions = read_count(json["watch_sessions"]["team"])};
    if (broadcast.id.isEmpty() || broadcast.channel_id.isEmpty() || broadcast.started_at.isEmpty())
        return std::nullopt;
    return broadcast;
}

bool newest_first(const Broadcast& one, const Broadcast& other) {
    // The service writes every time in UTC and in one form, so the texts sort as the times do.
    return std::tie(one.started_at, one.id) > std::tie(other.started_at, other.id);
}

std::optional<qint64> duration_seconds(const Broadcast& broadcast) {
    const QDateTime start = api::parse_time(broadcast.started_at);
    const QDateTime end = api::parse_time(broadcast.ended_at);
    return start.isValid() && end.isValid() ? std::optional(start.secsTo(end)) : std::nullopt;
}

QString started_text(const QString& started_at, const QDateTime& now) {
    const QDateTime start = local_time(started_at);
    const bool this_year = start.date().year() == now.toLocalTime().date().year();
    return start.toString(this_year ? "d MMM · HH:mm" : "d MMM yyyy · HH:mm");
}

QString time_range_text(const QString& started_at, const QString& ended_at) {
    constexpr char with_date[] = "d MMM yyyy, HH:mm:ss";
    const QDateTime start = local_time(started_at);
    const QDateTime end = local_time(ended_at);
    if (!start.isValid() || !end.isValid()) return start.toString(with_date);
    return QString("%1 to %2")
        .arg(start.toString(with_date), end.toString(end.date() == start.date() ? "HH:mm:ss" : with_date));
}

QString count_text(std::optional<int> count) {
    return count ? QString::number(*count) : QString();
}

}  // namespace halvorune::desktop::history
