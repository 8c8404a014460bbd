// One Channel as the control room uses it.
#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>
#include <vector>

#include "media/engine/ticket_provider.h"

namespace halvorune::desktop::control {

struct ChannelInfo {
    QString id;
    QString name;
    QString state;  // As the service names it. Whatever is neither "live" nor "ready" counts as offline.

    // While live.
    QString broadcast_id;
    QString broadcast_title;
    QString started_at;
    // While ready.
    QString up_next_title;
    // While live or ready.
    QString uplink_session_id;
    QString streamer;

    QString note;

    bool is_live() const { return state == u"live"; }
    bool is_ready() const { return state == u"ready"; }
    bool is_offline() const { return !is_live() && !is_ready(); }
};

using Channels = std::vector<ChannelInfo>;

// Nothing without an id, a name or a state. A live Channel that comes back has a Broadcast, and a ready one
// an uplink session.
std::optional<ChannelInfo> read_channel_info(const QJsonValue& json);

// Null when there is none.
const ChannelInfo* find_channel(const Channels& channels, const QString& id);

// The title that is on air, or the one that goes on air next.
QString title_of(const ChannelInfo& channel);

// What the Channel's tile can show: its Broadcast, or a preview of what the laptop sends.
std::optional<media::StreamRef> stream_for(const ChannelInfo& channel, bool preview_allowed);

}  // namespace halvorune::desktop::control
