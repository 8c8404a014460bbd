#include "desktop/api/tickets.h"

#include <algorithm>
#include <limits>

#include "desktop/api/formats.h"
#include "desktop/api/typed_result.h"

namespace halvorune::desktop::api {
namespace {

using Kind = media::StreamRef::Kind;

template <typename Unsigned>
std::optional<Unsigned> read_unsigned(const QJsonValue& json, Unsigned least) {
    const qint64 number = json.toInteger(-1);
    if (number < least || number > std::numeric_limits<Unsigned>::max()) return std::nullopt;
    return static_cast<Unsigned>(number);
}

// Empty when the text isn't Base64.
QByteArray read_base64(const QJsonValue& json) {
    auto bytes =
        QByteArray::fromBase64Encoding(json.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return bytes ? std::move(bytes.decoded) : QByteArray();
}

std::optional<media::RelayAddress> read_relay(const QJsonValue& json) {
    const QString host = json["host"].toString();
    const auto port = read_unsigned<std::uint16_t>(json["port"], 1);
    if (host.isEmpty() || !port) return std::nullopt;
    return media::RelayAddress{
        .id = json["id"].toString().toStdString(), .host = host.toStdString(), .port = *port};
}

}  // namespace

std::optional<media::TicketBundle> read_ticket_bundle(const QJsonValue& json) {
    const QByteArray ticket = read_base64(json["ticket_b64"]);
    const auto stream_id = read_unsigned<std::uint32_t>(json["stream_id"], 0);
    const auto relay = read_relay(json["relay"]);
    const QDateTime expires_at = parse_time(json["expires_at"].toString());
    const QDateTime refresh_after = parse_time(json["refresh_after"].toString());
    if (ticket.isEmpty() || !stream_id || !relay || !expires_at.isValid() || !refresh_after.isValid()) {
        return std::nullopt;
    }

    const QJsonValue stream = json["stream"];
    const double opacity = json["watermark_opacity"].toDouble(media::default_watermark_opacity);
    return media::TicketBundle{.ticket = {ticket.begin(), ticket.end()},
                               .stream_id = *stream_id,
                               .relay = *relay,
                               .stream_kind = stream["kind"] == "broadcast" ? media::StreamKind::broadcast
                                                                            : media::StreamKind::ready,
                               .broadcast_id = stream["broadcast_id"].toString().toStdString(),
                               .expires_at = expires_at.toMSecsSinceEpoch(),
                               .refresh_after = refresh_after.toMSecsSinceEpoch(),
                               .watermark_opacity = static_cast<float>(std::clamp(opacity, 0.0, 1.0))};
}

std::optional<StreamKey> read_stream_key(const QJsonValue& json) {
    const auto stream_id = read_unsigned<std::uint32_t>(json["stream_id"], 0);
    const auto key_id = read_unsigned<std::uint8_t>(json["key_id"], 1);
    QByteArray bytes = read_base64(json["key_b64"]);

    std::optional<StreamKey> key;
    if (stream_id && key_id && bytes.size() == sizeof(media::MediaKey::bytes)) {
        key = StreamKey{.stream_id = *stream_id, .key = {.id = *key_id}};
        std::ranges::copy(bytes, key->key.bytes.begin());
    }
    bytes.fill(0);
    return key;
}

QFuture<Result<media::TicketBundle>> issue_ticket(ApiClient& client, const QString& organisation_id,
                                                  const media::StreamRef& stream, const QString& device_id) {
    const QJsonObject params{{"organisation_id", organisation_id},
                             {stream.kind == Kind::viewer ? "broadcast_id" : "uplink_session_id",
                              QString::fromStdString(stream.id)}};
    const QJsonObject device{{"device_id", device_id}};
    const auto answer = stream.kind == Kind::sender   ? client.call("issue_sender_ticket", params, {})
                        : stream.kind == Kind::viewer ? client.call("issue_viewer_ticket", params, device)
                                                      : client.call("issue_preview_ticket", params, device);
    return read_as(answer, read_ticket_bundle, "ticket");
}

QFuture<Result<StreamKey>> get_media_key(ApiClient& client, const QString& organisation_id,
                                         const media::StreamRef& stream, const media::TicketBundle& bundle) {
    const auto read_key = [&](const char* operation, const char* id_name, const std::string& id) {
        const QJsonObject params{{"organisation_id", organisation_id}, {id_name, QString::fromStdString(id)}};
        return read_as(client.call(operation, params, {}), read_stream_key, "media key");
    };
    if (stream.kind == Kind::viewer) return read_key("get_broadcast_media_key", "broadcast_id", stream.id);
    if (stream.kind == Kind::sender && bundle.stream_kind == media::StreamKind::broadcast) {
        return read_key("get_broadcast_media_key", "broadcast_id", bundle.broadcast_id);
    }
    return read_key("get_uplink_media_key", "uplink_session_id", stream.id);
}

}  // namespace halvorune::desktop::api
