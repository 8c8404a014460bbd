#include "stage/control/control_wire.h"

#include <QHash>

namespace halvorune::stage::control {

namespace {

using std::chrono::milliseconds;

qint64 ms(milliseconds duration) {
    return duration.count();
}

milliseconds duration_from(const QJsonValue& value, milliseconds otherwise) {
    return value.isDouble() ? milliseconds(value.toInteger()) : otherwise;
}

QJsonObject to_json(const QHash<QString, QString>& headers) {
    QJsonObject json;
    for (auto header = headers.begin(); header != headers.end(); ++header) json[header.key()] = *header;
    return json;
}

}  // namespace

QJsonObject to_json(const Settings& settings) {
    return {{"page_size", settings.page_size},
            {"token_lifetime", ms(settings.token_lifetime)},
            {"sign_in_lifetime", ms(settings.sign_in_lifetime)},
            {"ticket_lifetime", ms(settings.ticket_lifetime)},
            {"ticket_refresh_after", ms(settings.ticket_refresh_after)},
            {"code_lifetime", ms(settings.code_lifetime)},
            {"code_resend_wait", ms(settings.code_resend_wait)},
            {"abandoned_uplink_lifetime", ms(settings.abandoned_uplink_lifetime)},
            {"watermark_opacity", settings.watermark_opacity},
            {"list_requests", settings.list_requests},
            {"drop_events", settings.drop_events},
            {"withhold_pongs", settings.withhold_pongs},
            {"withhold_acks", settings.withhold_acks},
            {"publish_presence", settings.publish_presence}};
}

Settings settings_from(const QJsonObject& json) {
    const Settings defaults;
    return {
        .page_size = json["page_size"].toInt(defaults.page_size),
        .token_lifetime = duration_from(json["token_lifetime"], defaults.token_lifetime),
        .sign_in_lifetime = duration_from(json["sign_in_lifetime"], defaults.sign_in_lifetime),
        .ticket_lifetime = duration_from(json["ticket_lifetime"], defaults.ticket_lifetime),
        .ticket_refresh_after = duration_from(json["ticket_refresh_after"], defaults.ticket_refresh_after),
        .code_lifetime = duration_from(json["code_lifetime"], defaults.code_lifetime),
        .code_resend_wait = duration_from(json["code_resend_wait"], defaults.code_resend_wait),
        .abandoned_uplink_lifetime =
            duration_from(json["abandoned_uplink_lifetime"], defaults.abandoned_uplink_lifetime),
        .watermark_opacity = json["watermark_opacity"].toDouble(defaults.watermark_opacity),
        .list_requests = json["list_requests"].toBool(defaults.list_requests),
        .drop_events = json["drop_events"].toBool(defaults.drop_events),
        .withhold_pongs = json["withhold_pongs"].toBool(defaults.withhold_pongs),
        .withhold_acks = json["withhold_acks"].toBool(defaults.withhold_acks),
        .publish_presence = json["publish_presence"].toBool(defaults.publish_presence)};
}

QJsonObject to_json(const AccountSeed& seed) {
    QJsonObject json{{"email", seed.email},
                     {"organisation_id", seed.organisation_id},
                     {"has_password", seed.has_password},
                     {"uses_google", seed.uses_google}};
    if (seed.role) json["role"] = role_name(*seed.role);
    return json;
}

AccountSeed account_seed_from(const QJsonObject& json) {
    return {.email = json["email"].toString(),
            .role = json.contains("role") ? std::optional(role_from(json["role"].toString())) : std::nullopt,
            .organisation_id = json["organisation_id"].toString(),
            .has_password = json["has_password"].toBool(true),
            .uses_google = json["uses_google"].toBool()};
}

QJsonObject to_json(const BroadcastSeed& seed) {
    return {{"channel_id", seed.channel_id},
            {"title", seed.title},
            {"started_at", seed.started_at.toString(Qt::ISODateWithMs)},
            {"duration", static_cast<qint64>(seed.duration.count())},
            {"viewers", seed.viewers}};
}

BroadcastSeed broadcast_seed_from(const QJsonObject& json) {
    return {.channel_id = json["channel_id"].toString(),
            .title = json["title"].toString(),
            .started_at = QDateTime::fromString(json["started_at"].toString(), Qt::ISODateWithMs),
            .duration = std::chrono::seconds(json["duration"].toInteger()),
            .viewers = json["viewers"].toInt()};
}

QJsonObject to_json(const Fault& fault) {
    QJsonObject json{{"status", fault.status},
                     {"code", fault.code},
                     {"detail", fault.detail},
                     {"extra", fault.extra},
                     {"delivery", static_cast<int>(fault.delivery)}};
    if (fault.raw_body) json["raw_body"] = QString::fromLatin1(fault.raw_body->toBase64());
    return json;
}

Fault fault_from(const QJsonObject& json) {
    Fault fault{.status = json["status"].toInt(),
                .code = json["code"].toString(),
                .detail = json["detail"].toString(),
                .extra = json["extra"].toObject(),
                .delivery = static_cast<Fault::Delivery>(json["delivery"].toInt())};
    if (json.contains("raw_body"))
        fault.raw_body = QByteArray::fromBase64(json["raw_body"].toString().toLatin1());
    return fault;
}

QJsonObject to_json(const ReceivedRequest& request) {
    return {{"operation", request.operation},      {"params", request.params}, {"body", request.body},
            {"headers", to_json(request.headers)}, {"email", request.email},   {"status", request.status}};
}

ReceivedRequest request_from(const QJsonObject& json) {
    ReceivedRequest request{.operation = json["operation"].toString(),
                            .params = json["params"].toObject(),
                            .body = json["body"].toObject(),
                            .email = json["email"].toString(),
                            .status = json["status"].toInt()};
    const QJsonObject headers = json["headers"].toObject();
    for (auto header = headers.begin(); header != headers.end(); ++header) {
        request.headers.insert(header.key(), header->toString());
    }
    return request;
}

QJsonObject to_json(const Answer& answer) {
    return {{"status", answer.status}, {"body", answer.body}};
}

Answer answer_from(const QJsonObject& json) {
    return {.status = json["status"].toInt(), .body = json["body"].toObject()};
}

QJsonObject to_json(const CrashReport& report) {
    QJsonObject json{{"id", report.id}, {"body", report.body}};
    if (report.dump) json["dump"] = QString::fromLatin1(report.dump->toBase64());
    return json;
}

CrashReport crash_report_from(const QJsonObject& json) {
    CrashReport report{.id = json["id"].toString(), .body = json["body"].toObject()};
    if (json.contains("dump")) report.dump = QByteArray::fromBase64(json["dump"].toString().toLatin1());
    return report;
}

QJsonObject to_json(const RelayPeer& peer) {
    return {{"kind", static_cast<int>(peer.ticket.kind)},
            {"stream_id", static_cast<qint64>(peer.ticket.stream_id)},
            {"holder_id", QString::fromStdString(peer.ticket.holder_id)},
            {"session_ref", QString::fromStdString(peer.ticket.session_ref)},
            {"connected_at_ms", static_cast<qint64>(peer.connected_at_ms)}};
}

RelayPeer relay_peer_from(const QJsonObject& json) {
    return {.ticket = {.kind = static_cast<media::TicketKind>(json["kind"].toInt()),
                       .stream_id = static_cast<std::uint32_t>(json["stream_id"].toInteger()),
                       .holder_id = json["holder_id"].toString().toStdString(),
                       .session_ref = json["session_ref"].toString().toStdString()},
            .connected_at_ms = json["connected_at_ms"].toInteger()};
}

Role role_from(const QString& text) {
    for (const Role role : {Role::member, Role::admin}) {
        if (role_name(role) == text) return role;
    }
    return Role::viewer;
}

}  // namespace halvorune::stage::control
