// What the service remembers. Records name each other by id; an empty id or an invalid time means none.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QStringList>

#include <optional>

#include "stage/controls.h"

namespace halvorune::stage {

struct Organisation {
    QString id;
    QString name;
};

struct EmailedCode {
    enum class Purpose { sign_in, password };

    Purpose purpose = Purpose::sign_in;
    QString digits;
    QStringList replaced;  // the digits of earlier e-mails
    QDateTime sent_at;
    QDateTime expires_at;
    int wrong_guesses = 0;
};

struct User {
    QString id;
    QString email;
    QString password;
    bool uses_google = false;
    bool is_platform_admin = false;
    std::optional<EmailedCode> code;
};

struct Membership {
    QString id;
    QString organisation_id;
    QString user_id;
    QString email;  // the user's, which never changes; long lists are sorted and searched by it
    Role role = Role::viewer;
    QString watermark_code;
    QDateTime created_at;
    QDateTime deactivated_at;

    bool active() const { return !deactivated_at.isValid(); }
};

struct Device {
    QString id;
    QString user_id;
    QString platform;
    QString os;
    QString app_version;
};

struct SignIn {
    QString id;
    QString user_id;
    QString refresh_token;
    QDateTime expires_at;
    QString end_reason;
};

struct Bearer {
    QString id;  // the token itself
    QString sign_in_id;
    QDateTime expires_at;
};

struct AuthorisationCode {
    QString id;  // the code itself
    QString user_id;
    QString challenge;
    QString redirect_uri;
};

struct Channel {
    QString id;
    QString organisation_id;
    QString name;
    QDateTime created_at;
    QString note;
    QStringList run_sheet;
    QString uplink_id;
    QString broadcast_id;
};

// What the relay carries, under a key that the relay never sees.
struct Stream {
    quint32 id = 0;
    QByteArray key;
};

struct Uplink {
    QString id;
    QString organisation_id;
    QString channel_id;
    QString user_id;
    QString device_id;
    Stream ready_stream;
    QString up_next_title;
    QDateTime started_at;
    QDateTime heard_at;
    QDateTime ended_at;

    bool ended() const { return ended_at.isValid(); }
};

struct Broadcast {
    QString id;
    QString organisation_id;
    QString channel_id;
    QString uplink_id;
    QString streamer_id;
    QString title;
    Stream stream;
    QDateTime started_at;
    QDateTime ended_at;
    QSet<QString> viewers;  // membership ids
    QSet<QString> viewer_sessions;
    QSet<QString> team_sessions;

    bool ended() const { return ended_at.isValid(); }
};

// One sign-in on one device, watching in one organisation. Viewer tickets name it.
struct WatchSession {
    QString id;
    QString organisation_id;
    QString user_id;
    QString sign_in_id;
    QString device_id;
    bool replaced = false;
};

struct Crash {
    QString id;
    QJsonObject report;
    QString upload_token;
    std::optional<QByteArray> dump;
};

}  // namespace halvorune::stage
