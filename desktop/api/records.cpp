#include "desktop/api/records.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

#include "desktop/api/formats.h"

namespace halvorune::desktop::api {
namespace {

std::optional<Membership> read_membership(const QJsonValue& json) {
    const std::optional<Role> role = parse_role(json["role"].toString());
    const QString organisation_id = json["organisation_id"].toString();
    if (!role || !check_id(organisation_id, "ORG")) return std::nullopt;
    return Membership{.id = json["id"].toString(),
                      .organisation_id = organisation_id,
                      .organisation_name = json["organisation_name"].toString(),
                      .role = *role,
                      .active = json["status"] == "active"};
}

std::optional<QString> id_of(const QJsonValue& record) {
    const QString id = record["id"].toString();
    return id.isEmpty() ? std::nullopt : std::optional(id);
}

}  // namespace

std::optional<Membership> Me::membership(const QString& organisation_id) const {
    const auto found = std::ranges::find(memberships, organisation_id, &Membership::organisation_id);
    return found == memberships.end() ? std::nullopt : std::optional(*found);
}

std::optional<Role> Me::role_in(const QString& organisation_id) const {
    if (is_platform_admin && !organisation_id.isEmpty()) return Role::admin;
    const std::optional<Membership> held = membership(organisation_id);
    return held && held->active ? std::optional(held->role) : std::nullopt;
}

std::optional<Me> read_me(const QJsonValue& json) {
    const QJsonValue user = json["user"];
    Me me{.user_id = user["id"].toString(),
          .email = user["email"].toString(),
          .is_platform_admin = user["is_platform_admin"].toBool(),
          .expires_at = parse_time(json["session"]["expires_at"].toString())};
    if (!check_id(me.user_id, "USR") || me.email.isEmpty()) return std::nullopt;

    // A role that a newer service has added must not keep the member out of their other organisations.
    for (const QJsonValue entry : json["memberships"].toArray()) {
        if (auto membership = read_membership(entry)) me.memberships.push_back(std::move(*membership));
    }
    return me;
}

std::optional<Device> read_device(const QJsonValue& json) {
    Device device{.id = json["id"].toString(),
                  .user_id = json["user_id"].toString(),
                  .platform = json["platform"].toString(),
                  .os = json["os"].toString(),
                  .app_version = json["app_version"].toString()};
    if (!check_id(device.id, "DEV")) return std::nullopt;
    return device;
}

std::optional<Channel> read_channel(const QJsonValue& json) {
    Channel channel{.id = json["id"].toString(),
                    .state = json["state"].toString(),
                    .live_broadcast_id = id_of(json["live_broadcast"]),
                    .uplink_session_id = id_of(json["uplink_session"])};
    if (!check_id(channel.id, "CHN")) return std::nullopt;
    return channel;
}

std::optional<Viewer> read_viewer(const QJsonValue& json) {
    Viewer viewer{.id = json["id"].toString(),
                  .email = json["email"].toString(),
                  .watermark_code = json["watermark_code"].toString(),
                  .active = json["status"] == "active"};
    const bool has_status = viewer.active || json["status"] == "deactivated";
    if (!check_id(viewer.id, "MEM") || viewer.email.isEmpty() || !is_watermark_code(viewer.watermark_code) ||
        !has_status) {
        return std::nullopt;
    }
    return viewer;
}

std::optional<ListedOrganisation> read_listed_organisation(const QJsonValue& json) {
    ListedOrganisation organisation{.id = json["id"].toString(), .name = json["name"].toString()};
    if (!organisation.id.startsWith("ORG") || organisation.name.isEmpty()) return std::nullopt;
    if (const int viewers = json["counts"]["viewers"].toInt(-1); viewers >= 0) {
        organisation.viewer_count = viewers;
    }
    return organisation;
}

}  // namespace halvorune::desktop::api
