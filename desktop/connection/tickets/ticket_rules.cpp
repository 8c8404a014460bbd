#include "desktop/connection/tickets/ticket_rules.h"

#include <algorithm>

#include "media/transport/media_ticket.h"

namespace halvorune::desktop::api {
namespace {

using Kind = media::StreamRef::Kind;
using media::TicketError;

const char* kind_name(Kind kind) {
    switch (kind) {
        case Kind::sender: return "sender";
        case Kind::viewer: return "viewer";
        case Kind::preview: return "preview";
    }
    return "?";
}

}  // namespace

std::optional<TicketStreamInfo> ticket_stream(std::span<const std::uint8_t> ticket) {
    const auto parsed = media::parse_ticket(ticket);
    if (!parsed || parsed->organisation_id.empty() || parsed->channel_id.empty()) return std::nullopt;
    return TicketStreamInfo{.organisation_id = QString::fromStdString(parsed->organisation_id),
                            .channel_id = QString::fromStdString(parsed->channel_id),
                            .issued_at_ms = parsed->issued_at_ms,
                            .expires_at_ms = parsed->expires_at_ms,
                            .key_id = parsed->key_id};
}

std::chrono::milliseconds time_to_refresh(const media::TicketBundle& bundle, std::int64_t now_ms) {
    const std::uint64_t refresh_after = std::max<std::int64_t>(bundle.refresh_after, 0);
    const std::optional<TicketStreamInfo> ticket = ticket_stream(bundle.ticket);
    if (ticket && ticket->issued_at_ms <= refresh_after && ticket->issued_at_ms < ticket->expires_at_ms) {
        return std::chrono::milliseconds(std::min(ticket->expires_at_ms, refresh_after) -
                                         ticket->issued_at_ms);
    }
    return std::chrono::milliseconds(std::max<std::int64_t>(bundle.refresh_after - now_ms, 0));
}

TicketError to_ticket_error(const ApiError& error) {
    const QString& code = error.code;
    if (code == "not_live") return TicketError::not_live;
    if (code == "session_replaced") return TicketError::session_replaced;
    if (code == "forbidden" || error.status == http_status::forbidden) return TicketError::forbidden;
    if (code == "not_found" || error.status == http_status::not_found) return TicketError::not_found;
    if (means_signed_out(error)) return TicketError::not_signed_in;
    if (code == "stream_changed") return TicketError::stream_changed;
    if (code == "bad_response") return TicketError::bad_ticket;
    return is_retryable(RetryKind::network_or_busy, error) ? TicketError::unreachable : TicketError::refused;
}

bool means_signed_out(const ApiError& error) {
    return error.status == http_status::unauthorised || error.code == "unauthenticated" ||
           error.code == "not_signed_in";
}

bool names_unknown_device(const ApiError& error, const QString& device_id) {
    return error.code == "not_found" && !device_id.isEmpty() && error.message.contains(device_id);
}

bool event_concerns(const QJsonObject& envelope, const media::StreamRef& stream, const QString& channel_id) {
    const QString type = envelope["type"].toString();
    if (!type.startsWith("broadcast.") && type != "channel.state_changed") return false;

    const auto names = [data = envelope["data"]](const char* key, const QString& id) {
        return !id.isEmpty() && data[key] == id;
    };
    return names("channel_id", channel_id) ||
           (stream.kind == Kind::viewer && names("broadcast_id", QString::fromStdString(stream.id)));
}

bool channel_matches(const Channel& channel, const media::StreamRef& stream,
                     const media::TicketBundle& bundle) {
    if (channel.uplink_session_id != QString::fromStdString(stream.id)) return false;
    if (bundle.stream_kind != media::StreamKind::broadcast) return !channel.live_broadcast_id;
    return channel.live_broadcast_id == QString::fromStdString(bundle.broadcast_id);
}

QByteArray stream_name(const media::StreamRef& stream) {
    return QByteArray(kind_name(stream.kind)) + ':' + QByteArray::fromStdString(stream.id);
}

}  // namespace halvorune::desktop::api
