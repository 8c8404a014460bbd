// The control room: every Channel of the organisation in a tile of its own, and beside them the people who
// are watching. This class lays the parts out and joins them up; each has its own folder. UI thread only.
#pragma once

#include <QTimer>
#include <QWidget>

#include "desktop/screens/control/channels/channel_feed.h"
#include "desktop/screens/control/channels/channel_writes.h"
#include "desktop/screens/control/run_sheet/run_sheets.h"
#include "desktop/screens/control/viewers/viewers_panel.h"
#include "desktop/services/status_file.h"

namespace halvorune::desktop::kit {
class Badge;
}

namespace halvorune::desktop::control {

class ControlScreen : public QWidget {
    Q_OBJECT

public:
    ControlScreen(AppContext& context, Options options, QWidget* parent = nullptr);

    // An empty id selects all Channels.
    void select(const QString& channel_id);
    // Until the user has chosen, the first live Channel. Empty for all Channels.
    QString selected_channel() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* make_main_column();
    QWidget* make_header();
    void connect_parts();
    ChannelTile* make_tile(const ChannelInfo& channel);

    void apply_channels(const Channels& channels, bool is_cut);
    void show_load_error(const api::ApiError& error);
    void on_push_connected(bool connected);
    void on_session_changed();
    void apply_selection();
    void apply_presence();
    // None while there is no fresh snapshot.
    std::optional<ChannelPresence> presence_of(const QString& channel_id) const;
    void set_showing(bool showing);
    bool can_preview() const { return room_.is_at_least(api::Role::member); }

    void tick();
    void publish_status() { status_.set(status_json()); }
    QJsonObject status_json() const;
    QJsonArray tiles_json() const;

    const Room room_;
    kit::Badge* count_live_;
    kit::Badge* count_ready_;
    kit::Badge* count_offline_;
    kit::Label* clock_;
    kit::InlineMessage* error_;
    kit::Label* cut_;
    QWidget* empty_;
    TileBoard* board_;
    ViewersAside* aside_;

    ChannelFeed feed_{room_};
    RunSheets run_sheets_{room_, *board_, this};
    ChannelWrites writes_{room_, *board_, run_sheets_, this};
    ViewersPanel panel_{room_, *aside_};
    std::optional<QString> chosen_;
    bool showing_ = false;
    QTimer tick_timer_;
    StatusSection status_;
};

QWidget* make_control_screen(AppContext& context, QWidget* parent);

}  // namespace halvorune::desktop::control
