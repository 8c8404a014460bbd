// The service's records as the stream screen reads them. An empty text is an absent value, and each reader
// gives nothing for JSON that isn't such a record.
#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

namespace halvorune::desktop::stream {

struct Member {
    QString user_id;
    QString name;
};

struct Broadcast {
    QString id;
    QString title;
    QString started_at;  // ISO 8601.
};

// A computer's claim on a Channel, under which it sends video.
struct UplinkSession {
    QString id;
    QString device_id;
    Member started_by;
    bool ended = false;
    QString up_next_title;
};

struct Channel {
    struct Uplink {
        QString id;
        Member started_by;
    };

    QString id;
    QString name;
    Broadcast live_broadcast;
    QString up_next_title;
    Uplink uplink_session;
    QString note;
};

std::optional<Channel> read_channel(const QJsonValue& json);
std::optional<Broadcast> read_broadcast(const QJsonValue& json);
std::optional<UplinkSession> read_uplink_session(const QJsonValue& json);
// From the answer of "get_me".
std::optional<QString> read_user_id(const QJsonValue& json);

}  // namespace halvorune::desktop::stream
