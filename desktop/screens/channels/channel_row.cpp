#include "desktop/screens/channels/channel_row.h"

#include <QSet>

namespace halvorune::desktop::channels {

namespace {

QString name_key(const QString& name) {
    return name.simplified().toCaseFolded();
}

}  // namespace

std::optional<ChannelRow> read_channel_row(const QJsonValue& json) {
    ChannelRow row{.id = json["id"].toString(),
                   .name = json["name"].toString(),
                   .state = json["state"].toString(),
                   .live_title = json["live_broadcast"]["title"].toString(),
                   .up_next_title = json["up_next_title"].toString(),
                   .created_at = json["created_at"].toString()};
    if (row.id.isEmpty() || row.name.isEmpty() || row.state.isEmpty()) return std::nullopt;
    return row;
}

StateBadge state_badge(const ChannelRow& row) {
    if (row.is_live()) return {"LIVE", kit::Tone::live};
    if (row.is_ready()) return {"READY", kit::Tone::ready};
    return {"OFFLINE", kit::Tone::offline};
}

BroadcastCell broadcast_cell(const ChannelRow& row) {
    if (row.is_live() && !row.live_title.isEmpty()) return {row.live_title, kit::colour::text};
    if (row.is_ready() && !row.up_next_title.isEmpty())
        return {QString("Up next: %1").arg(row.up_next_title), kit::colour::text};
    if (row.last_known && row.last_title.isEmpty()) return {"No Broadcasts yet", kit::colour::caption};
    return {row.last_title, kit::colour::caption};
}

QString next_channel_name(const std::vector<ChannelRow>& rows) {
    QSet<QString> taken;
    for (const ChannelRow& row : rows) taken.insert(name_key(row.name));
    for (std::size_t number = rows.size() + 1;; ++number) {
        QString name = QString("Drone %1").arg(number);
        if (!taken.contains(name_key(name))) return name;
    }
}

}  // namespace halvorune::desktop::channels
