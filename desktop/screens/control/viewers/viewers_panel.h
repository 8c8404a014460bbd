// Follows who is watching the organisation's Broadcasts, keeps the aside up to date with it, and
// deactivates a Viewer on request. UI thread only.
#pragma once

#include <QJsonArray>
#include <QObject>
#include <QTimer>

#include "desktop/screens/control/viewers/viewer_directory.h"

namespace halvorune::desktop::control {

class ViewersAside;

class ViewersPanel : public QObject {
    Q_OBJECT

public:
    ViewersPanel(const Room& room, ViewersAside& aside);
    ~ViewersPanel() override;

    // An empty id selects all Channels.
    void set_channels(Channels channels, const QString& selected_id);
    void reload_directory() { directory_.reload(); }

    // Asks first.
    void deactivate(const QString& membership_id);
    bool may_deactivate() const { return room_.is_at_least(api::Role::member); }

    // Null when no snapshot has come, or none for too long.
    const PresenceSnapshot* fresh_snapshot() const;
    bool is_fresh() const { return fresh_snapshot() != nullptr; }
    QJsonArray viewers_json() const;

signals:
    // A snapshot has come, or the last one has gone stale.
    void presence_changed();

private:
    void on_push_event(const QString& topic, const QJsonObject& envelope);
    void on_subscription_refused(const QString& topic);
    void on_timer();
    void set_search(const QString& text);
    void flip_order();
    void read_organisation_name();
    void on_directory_changed();
    void render();
    QString deactivation_consequence() const;
    void send_deactivation(const QString& membership_id, const QString& name);

    const Room& room_;
    ViewersAside& aside_;
    const QString topic_;
    QString organisation_name_;  // Empty until the service has told.
    LatestPresence presence_;
    bool announced_fresh_ = false;
    bool refused_ = false;
    ViewerDirectory directory_;
    QString directory_message_;  // What the aside shows of the directory's failure, if anything.
    ListView view_;
    std::vector<ViewerRow> rows_;
    QTimer render_timer_;
};

}  // namespace halvorune::desktop::control
