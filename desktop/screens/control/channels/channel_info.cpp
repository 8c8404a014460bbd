#include "desktop/screens/control/channels/channel_info.h"

#include <algorithm>

#include "base/find.h"

namespace halvorune::desktop::control {

std::optional<ChannelInfo> read_channel_info(const QJsonValue& json) {
    ChannelInfo channel{.id = json["id"].toString(),
                        .name = json["name"].toString(),
                        .state = json["state"].toString(),
                        .note = json["note"]["text"].toString()};
    if (channel.id.isEmpty() || channel.name.isEmpty() || channel.state.isEmpty()) return std::nullopt;

    const QJsonValue broadcast = json["live_broadcast"];
    const QJsonValue uplink = json["uplink_session"];
    if ((channel.is_live() && broadcast["id"].toString().isEmpty()) ||
        (channel.is_ready() && uplink["id"].toString().isEmpty()))
        channel.state = "offline";

    if (channel.is_live()) {
        channel.broadcast_id = broadcast["id"].toString();
        channel.broadcast_title = broadcast["title"].toString();
        channel.started_at = broadcast["started_at"].toString();
    }
    if (channel.is_ready()) channel.up_next_title = json["up_next_title"].toString();
    if (!channel.is_offline()) {
        channel.uplink_session_id = uplink["id"].toString();
        channel.streamer = uplink["started_by"]["name"].toString();
    }
    return channel;
}

const ChannelInfo* find_channel(const Channels& channels, const QString& id) {
    return find_by_id(channels, id);
}

QString title_of(const ChannelInfo& channel) {
    return channel.is_live() ? channel.broadcast_title : channel.up_next_title;
}

std::optional<media::StreamRef> stream_for(const ChannelInfo& channel, bool preview_allowed) {
    using Kind = media::StreamRef::Kind;
    if (channel.is_live()) return media::StreamRef{Kind::viewer, channel.broadcast_id.toStdString()};
    if (channel.is_ready() && preview_allowed)
        return media::StreamRef{Kind::preview, channel.uplink_session_id.toStdString()};
    return std::nullopt;
}

}  // namespace halvorune::desktop::control
