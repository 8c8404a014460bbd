// The operations that admit this device to a stream: its ticket and its media key. UI thread only.
#pragma once

#include <cstdint>

#include "desktop/api/api_client.h"
#include "media/engine/ticket_provider.h"

namespace halvorune::desktop::api {

struct StreamKey {
    std::uint32_t stream_id = 0;  // The relay's number for the stream that the key opens.
    media::MediaKey key;
};

std::optional<media::TicketBundle> read_ticket_bundle(const QJsonValue& json);
std::optional<StreamKey> read_stream_key(const QJsonValue& json);

QFuture<Result<media::TicketBundle>> issue_ticket(ApiClient& client, const QString& organisation_id,
                                                  const media::StreamRef& stream, const QString& device_id);

// The key of the stream that `bundle` was issued for.
QFuture<Result<StreamKey>> get_media_key(ApiClient& client, const QString& organisation_id,
                                         const media::StreamRef& stream, const media::TicketBundle& bundle);

}  // namespace halvorune::desktop::api
