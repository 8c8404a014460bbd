// A Channel as the watch screen knows it.
#pragma once

#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace halvorune::desktop::watch {

struct Channel {
    enum class State : std::uint8_t { offline, ready, live };

    QString id;
    QString name;
    State state = State::offline;  // Live only with a Broadcast.
    QString broadcast_id;
    QString title;
    QString up_next_title;
    QString note;

    bool is_live() const { return state == State::live; }
    bool operator==(const Channel&) const = default;
};

using Channels = std::vector<Channel>;

std::optional<Channel> read_channel(const QJsonValue& json);

// The first two of the title's parts, which " · " separates.
QString short_title(const QString& title);
QString up_next_text(const Channel& channel);

}  // namespace halvorune::desktop::watch
