// The organisation's Channels, each with its last Broadcast, kept current from the live topic. An event
// costs a read of the one Channel that it names, not of the list. UI thread only.
#pragma once

#include <QSet>
#include <QTimer>

#include "desktop/api/live_events.h"
#include "desktop/api/organisation_access.h"
#include "desktop/api/single_flight.h"
#include "desktop/screens/channels/channel_row.h"

namespace halvorune::desktop::channels {

class ChannelList : public QObject {
    Q_OBJECT

public:
    ChannelList(const api::OrganisationAccess& access, api::PushClient& push);

    const std::vector<ChannelRow>& rows() const { return rows_; }
    // Null when there is none.
    const ChannelRow* find(const QString& id) const;
    bool is_loaded() const { return loaded_; }
    // The service has more Channels than were read.
    bool is_cut() const { return cut_; }

    void reload();
    // These take the service's answer, and ignore one that is no Channel.
    void add_created(const QJsonValue& channel);
    void apply_rename(const QString& id, const QJsonValue& channel);

signals:
    // Rows came, went or moved.
    void changed();
    // What one row shows.
    void row_changed(const QString& id);
    // The error is empty after a success.
    void load_finished(const QString& error);

private:
    void replace_rows(std::vector<ChannelRow> rows);
    void on_event(const QString& type, const QJsonObject& data);
    void refresh_pending();
    void refresh_channel(const QString& id);
    void fetch_last_broadcast(const QString& id, const QString& cursor = {}, int page = 0);

    const api::OrganisationAccess& access_;
    api::LiveEvents events_;
    std::vector<ChannelRow> rows_;
    QSet<QString> pending_;  // Named by events, and not yet read.
    QTimer refresh_timer_;
    api::SingleFlight load_;
    bool loaded_ = false;
    bool cut_ = false;
    // Counts creations and renames. What was read before one would undo it on the screen, and is read again.
    int writes_ = 0;
};

}  // namespace halvorune::desktop::channels
