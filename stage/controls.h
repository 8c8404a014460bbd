// The plain values with which the stage is configured, seeded and observed.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <optional>

namespace halvorune::stage {

enum class Role { viewer, member, admin };

// As the API writes it.
inline QString role_name(Role role) {
    switch (role) {
        case Role::viewer: return QStringLiteral("viewer");
        case Role::member: return QStringLiteral("member");
        case Role::admin: return QStringLiteral("admin");
    }
    return {};
}

// The accounts that every stage starts with. They share `Stage::password`.
namespace seeded {
inline const QString admin = QStringLiteral("admin@example.test");
inline const QString member = QStringLiteral("member@example.test");
inline const QString viewer = QStringLiteral("viewer@example.test");
inline const QString platform_admin = QStringLiteral("platform@example.test");
inline const QString outsider = QStringLiteral("outsider@example.test");  // the second organisation's Admin
}  // namespace seeded

struct Options {
    QString diagnostics_dir;            // where uploads are also written; empty keeps them in memory only
    QString feed_dir;                   // served under /updates/
    quint16 advertised_relay_port = 0;  // named in ticket bundles in place of the relay's own
};

// May be changed at any time; a lifetime applies to what is issued afterwards.
struct Settings {
    using Duration = std::chrono::milliseconds;

    int page_size = 100;
    Duration token_lifetime = std::chrono::hours(1);
    Duration sign_in_lifetime = std::chrono::days(30);
    Duration ticket_lifetime = std::chrono::minutes(10);
    Duration ticket_refresh_after = std::chrono::minutes(5);
    Duration code_lifetime = std::chrono::minutes(10);
    Duration code_resend_wait = std::chrono::seconds(30);
    Duration abandoned_uplink_lifetime = std::chrono::minutes(2);  // with no sender at the relay
    double watermark_opacity = 0.15;

    bool list_requests = true;  // and push messages; off for a stage that serves for days
    bool drop_events = false;   // nothing that is published arrives, presence included
    bool withhold_pongs = false;
    bool withhold_acks = false;    // subscriptions go unanswered
    bool publish_presence = true;  // off leaves the control room's topic to `Stage::publish`
};

struct AccountSeed {
    QString email;
    std::optional<Role> role = Role::viewer;  // none: the account joins no organisation
    QString organisation_id;                  // empty: "Demo"
    bool has_password = true;                 // the shared one; with neither method it signs in by code
    bool uses_google = false;
};

struct BroadcastSeed {
    QString channel_id;
    QString title;
    QDateTime started_at;
    std::chrono::seconds duration = std::chrono::minutes(30);
    int viewers = 0;
};

// What a call answers in place of doing its work.
struct Fault {
    // `none` closes the connection without a word, after which Qt's client asks again by itself a few times.
    // `not_http` sends a head that isn't HTTP/1.1, as a broken proxy on the way may: a field with a space
    // before its colon.
    enum class Delivery { whole, cut_short, none, not_http };

    int status = 503;
    QString code = QStringLiteral("unavailable");
    QString detail;
    QJsonObject extra;                   // more members of the error: "reason", "errors", ...
    std::optional<QByteArray> raw_body;  // sent in place of the error document, with any status
    Delivery delivery = Delivery::whole;
};

// An operation is named as in the API ("get_me", "go_live"); every other endpoint by its path
// ("/_local/sign-in", "/sign-in/code", "/oauth2/token", "/diagnostics/anonymous", "/uploads", "/updates").
struct ReceivedRequest {
    QString operation;
    QJsonObject params;               // path and query parameters, as texts
    QJsonObject body;                 // a form's fields too
    QHash<QString, QString> headers;  // by lower-case name
    QString email;                    // whose token it carried, if a good one
    int status = 0;
};

struct Answer {
    int status = 200;
    QJsonObject body;
};

struct CrashReport {
    QString id;
    QJsonObject body;
    std::optional<QByteArray> dump;
};

}  // namespace halvorune::stage
