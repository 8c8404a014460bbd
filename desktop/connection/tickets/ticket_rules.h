// The ticket provider's decisions, apart from its timers and requests. Callable from any thread.
#pragma once

#include <QJsonObject>

#include <chrono>
#include <cstdint>
#include <span>

#include "desktop/api/api_error.h"
#include "desktop/api/records.h"
#include "media/engine/ticket_provider.h"

namespace halvorune::desktop::api {

struct TicketStreamInfo {
    QString organisation_id;
    QString channel_id;
    std::uint64_t issued_at_ms = 0;
    std::uint64_t expires_at_ms = 0;
    std::uint16_t key_id = 0;
};

// Nothing unless the bytes are a ticket that names its organisation and its Channel.
std::optional<TicketStreamInfo> ticket_stream(std::span<const std::uint8_t> ticket);

// How long after its arrival a bundle is due for renewal. That is measured between the service's own times,
// so that a wrong local clock can't let a ticket lapse; `now_ms` counts only where those make no sense.
std::chrono::milliseconds time_to_refresh(const media::TicketBundle& bundle, std::int64_t now_ms);

media::TicketError to_ticket_error(const ApiError& error);

// Two refusals that the session can put right, so that asking again is worth it.
bool means_signed_out(const ApiError& error);
bool names_unknown_device(const ApiError& error, const QString& device_id);

// Whether a push event may have changed which stream the ticket should be for.
bool event_concerns(const QJsonObject& envelope, const media::StreamRef& stream, const QString& channel_id);

// Whether a sender's ticket is for what its Channel carries now.
bool channel_matches(const Channel& channel, const media::StreamRef& stream,
                     const media::TicketBundle& bundle);

// "sender:UPL...", for the log.
QByteArray stream_name(const media::StreamRef& stream);

}  // namespace halvorune::desktop::api
