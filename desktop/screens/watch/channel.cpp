#include "desktop/screens/watch/channel.h"

#include <QJsonObject>
#include <QStringList>

#include "desktop/api/formats.h"

namespace halvorune::desktop::watch {

std::optional<Channel> read_channel(const QJsonValue& json) {
    const QJsonObject broadcast = json["live_broadcast"].toObject();
    Channel channel{.id = json["id"].toString(),
                    .name = json["name"].toString(),
                    .broadcast_id = broadcast["id"].toString(),
                    .title = broadcast["title"].toString(),
                    .up_next_title = json["up_next_title"].toString(),
                    .note = json["note"]["text"].toString()};
    if (!api::check_id(channel.id, "CHN") || channel.name.isEmpty()) return std::nullopt;
    if (!broadcast.isEmpty() && !api::check_id(channel.broadcast_id, "BRD")) return std::nullopt;

    const QString state = json["state"].toString();
    if (state == u"live" && !broadcast.isEmpty()) {
        channel.state = Channel::State::live;
    } else if (state == u"live" || state == u"ready") {
        channel.state = Channel::State::ready;
    }
    return channel;
}

QString short_title(const QString& title) {
    const QString separator = " · ";
    return title.split(separator).mid(0, 2).join(separator);
}

QString up_next_text(const Channel& channel) {
    return channel.up_next_title.isEmpty() ? "Up next" : "Up next: " + short_title(channel.up_next_title);
}

}  // namespace halvorune::desktop::watch
