// The stream screen's calls to the service, within one organisation. Nothing is cached or retried.
// UI thread only.
#pragma once

#include <vector>

#include "desktop/api/api_client.h"
#include "desktop/screens/stream/records.h"

namespace halvorune::desktop::stream {

template <typename T>
using Answer = api::Result<T>;

class StreamApi {
public:
    StreamApi(api::ApiClient& client, QString organisation_id)
        : client_(client), organisation_id_(std::move(organisation_id)) {}

    const QString& organisation_id() const { return organisation_id_; }

    QFuture<Answer<UplinkSession>> start_uplink_session(const QString& channel_id,
                                                        const QString& device_id) const;
    QFuture<Answer<UplinkSession>> get_uplink_session(const QString& uplink_session_id) const;
    QFuture<Answer<UplinkSession>> end_uplink_session(const QString& uplink_session_id) const;

    // Without a title the service takes the one that is up next. The answer is left unread, because a form
    // needs the error document to tell which field was refused.
    QFuture<api::ApiResult> go_live(const QString& channel_id, const QString& title) const;
    QFuture<Answer<Broadcast>> stop_broadcast(const QString& broadcast_id) const;

    QFuture<Answer<Channel>> set_channel_note(const QString& channel_id, const QString& text) const;
    // Every page or an error: a Channel missing from the list would end the session on it.
    QFuture<Answer<std::vector<Channel>>> list_channels() const;

    QFuture<Answer<QString>> my_user_id() const;

private:
    QFuture<api::ApiResult> call(const QString& operation, const QString& id_name, const QString& id,
                                 const QJsonObject& body = {}) const;

    api::ApiClient& client_;
    QString organisation_id_;
};

}  // namespace halvorune::desktop::stream
