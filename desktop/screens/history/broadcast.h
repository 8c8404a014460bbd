// A Broadcast as the history knows it, and its texts. Times are shown in the local zone, and in English.
#pragma once

#include <QDateTime>
#include <QJsonValue>

#include <optional>

namespace halvorune::desktop::history {

struct Broadcast {
    QString id;
    QString channel_id;
    QString uplink_session_id;
    QString title;
    QString state;
    QString started_at;
    QString ended_at;  // Empty while it is live.
    QString streamer;
    std::optional<int> viewers;
    std::optional<int> viewer_sessions;
    std::optional<int> team_sessions;
};

std::optional<Broadcast> read_broadcast(const QJsonValue& json);

bool newest_first(const Broadcast& one, const Broadcast& other);

// Nothing unless it has both a start and an end.
std::optional<qint64> duration_seconds(const Broadcast& broadcast);

// Each of these is empty when there is nothing to tell.

// "4 Mar · 09:05", with the year when that is not the current one.
QString started_text(const QString& started_at, const QDateTime& now);
// "4 Dec 2026, 18:03:07 to 19:41:55"; the end has a date when it is on another day.
QString time_range_text(const QString& started_at, const QString& ended_at);
QString count_text(std::optional<int> count);

}  // namespace halvorune::desktop::history
