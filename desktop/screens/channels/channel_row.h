// A Channel as the Channels screen shows it, and the rules for its texts.
#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>
#include <vector>

#include "desktop/kit/style/tones.h"

namespace halvorune::desktop::channels {

struct ChannelRow {
    QString id;
    QString name;
    QString state;
    QString live_title;
    QString up_next_title;
    QString created_at;
    QString last_title;       // Of its last ended Broadcast, which is looked up separately.
    bool last_known = false;  // That look-up has finished, with or without a Broadcast.

    bool is_live() const { return state == "live"; }
    bool is_ready() const { return state == "ready"; }
};

std::optional<ChannelRow> read_channel_row(const QJsonValue& json);

struct StateBadge {
    QString text;
    kit::Tone tone;
};
StateBadge state_badge(const ChannelRow& row);

struct BroadcastCell {
    QString text;
    kit::ARGB colour;
};
BroadcastCell broadcast_cell(const ChannelRow& row);

// "Drone N", with the first free N above the number of Channels.
QString next_channel_name(const std::vector<ChannelRow>& rows);

}  // namespace halvorune::desktop::channels
