// The service's records that more than one part of the desktop reads. Each reader gives nothing for JSON
// that isn't such a record.
#pragma once

#include <QDateTime>
#include <QJsonValue>

#include <optional>
#include <vector>

#include "desktop/api/role.h"

namespace halvorune::desktop::api {

struct Membership {
    QString id;
    QString organisation_id;
    QString organisation_name;
    Role role = Role::viewer;
    bool active = false;

    bool operator==(const Membership&) const = default;
};

// The signed-in member.
struct Me {
    QString user_id;
    QString email;
    bool is_platform_admin = false;
    std::vector<Membership> memberships;
    QDateTime expires_at;  // When the sign-in ends, however often its tokens are renewed.

    // Deactivated ones too.
    std::optional<Membership> membership(const QString& organisation_id) const;

    // A platform admin is an admin everywhere; a deactivated membership gives no role.
    std::optional<Role> role_in(const QString& organisation_id) const;

    bool operator==(const Me&) const = default;
};

struct Device {
    QString id;
    QString user_id;
    QString platform;
    QString os;
    QString app_version;
};

struct Channel {
    QString id;
    QString state;
    std::optional<QString> live_broadcast_id;
    std::optional<QString> uplink_session_id;
};

struct Viewer {
    QString id;  // The membership's.
    QString email;
    QString watermark_code;  // Eight digits, the first not 0.
    bool active = false;

    bool operator==(const Viewer&) const = default;
};

struct ListedOrganisation {
    QString id;
    QString name;
    std::optional<int> viewer_count;

    bool operator==(const ListedOrganisation&) const = default;
};

std::optional<Me> read_me(const QJsonValue& json);
std::optional<Device> read_device(const QJsonValue& json);
std::optional<Channel> read_channel(const QJsonValue& json);
std::optional<Viewer> read_viewer(const QJsonValue& json);
std::optional<ListedOrganisation> read_listed_organisation(const QJsonValue& json);

}  // namespace halvorune::desktop::api
