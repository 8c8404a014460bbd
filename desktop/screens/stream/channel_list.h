// The organisation's Channels, kept current, and whether each is free for this computer to stream to.
// One read is out at a time; whatever asks for more meanwhile folds into one further read. UI thread only.
#pragma once

#include <QHash>
#include <QTimer>

#include "desktop/api/live_events.h"
#include "desktop/screens/stream/stream_api.h"

namespace halvorune::desktop::api {
class PushClient;
class Session;
}  // namespace halvorune::desktop::api

namespace halvorune::desktop::stream {

class ChannelList : public QObject {
    Q_OBJECT

public:
    ChannelList(const StreamApi& api, api::PushClient& push, api::Session& session,
                std::chrono::milliseconds reload_delay);

    void reload();
    // After this screen has changed something: a list that was asked for earlier is never applied.
    void reload_after_change();

    bool loaded() const { return loaded_; }
    // Why the last read failed, as the member is told it; empty after one that came.
    const QString& load_error() const { return load_error_; }
    const std::vector<Channel>& channels() const { return channels_; }
    const Channel* find(const QString& id) const;
    const Channel* find_named(const QString& name) const;

    // Empty until the service has told.
    const QString& signed_in_user_id() const { return signed_in_user_id_; }

    // Empty when the Channel is free, or holds the member's own session, unless that runs elsewhere.
    QString in_use_text(const Channel& channel) const;
    // True while the service is being asked on which computer the member's own session runs.
    bool is_looking_up(const Channel& channel) const;
    void remember_device(const QString& uplink_session_id, const QString& device_id);

signals:
    // A list has just come from the service. `changed` follows.
    void list_read();
    void changed();

private:
    void load_me();
    void on_channels(const Answer<std::vector<Channel>>& answer);
    bool is_own_session(const Channel& channel) const;
    void look_up_own_sessions();

    const StreamApi& api_;
    api::Session& session_;
    api::LiveEvents events_;
    QString signed_in_user_id_;
    std::vector<Channel> channels_;
    QHash<QString, QString> session_devices_;  // By uplink session; empty while the lookup is out.
    bool loaded_ = false;
    QString load_error_;
    bool loading_ = false;
    bool reload_pending_ = false;
    std::uint64_t generation_ = 0;
    QTimer reload_timer_;
};

}  // namespace halvorune::desktop::stream
