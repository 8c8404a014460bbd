// Up to four live Broadcasts at once. The screen turns the service's news and the member's clicks into
// changes of its Selection, and after each brings tiles, panel and main area in line. UI thread only.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include "desktop/api/live_events.h"
#include "desktop/screens/watch/channel_loader.h"
#include "desktop/screens/watch/selection.h"
#include "desktop/screens/watch/tile_set.h"
#include "desktop/services/status_file.h"
#include "desktop/shell/screen.h"

class QStackedWidget;

namespace halvorune::desktop::watch {

class ChannelPanel;
class GatePage;
class MainArea;

class WatchScreen : public QWidget {
    Q_OBJECT

public:
    struct Timing {
        std::chrono::milliseconds tick{100};
        std::chrono::milliseconds reload_delay{100};
        std::chrono::milliseconds retry_first{1000};
        std::chrono::milliseconds retry_max{15000};
        std::chrono::milliseconds reload_wait_most{1000};  // While events keep restarting the reload's delay.
    };

    WatchScreen(AppContext& context, Timing timing, QWidget* parent = nullptr);

    void reload() { loader_.reload(); }

protected:
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    enum class EndMode : std::uint8_t { access_refused, signed_in_elsewhere };

    void build_pages();
    void connect_widgets();
    void connect_sources();
    void load_options();
    void save_options();

    void apply_if(bool changed);
    // At the next turn of the event loop, once for all the changes until then.
    void apply_soon(bool changed);
    void apply_selection();
    void update_notice();
    void tick_tiles();

    void on_user_event(const QString& topic, const QJsonObject& message);
    void on_live_event(const QString& type, const QJsonObject& data);
    void on_ticket_error(const QString& broadcast_id, media::TicketError error);
    void check_membership();
    // Ends every tile for good. Only a new screen watches again.
    void refuse_access(EndMode mode, const QString& reason);
    void sign_in_again();

    AppContext& context_;
    const QString organisation_id_;
    Selection selection_;
    QSet<QString> waiting_channels_;
    bool latency_allowed_ = false;
    bool show_latency_ = true;
    bool writing_resume_ = false;
    bool ended_ = false;
    bool apply_pending_ = false;

    QStackedWidget* pages_;
    ChannelPanel* channel_panel_;
    MainArea* main_area_;
    GatePage* gate_;

    QElapsedTimer clock_;
    QTimer tick_timer_;
    ChannelLoader loader_;
    api::LiveEvents live_events_;
    TileSet tiles_;
    StatusSection status_section_;
};

QWidget* make_watch_screen(AppContext& context, QWidget* parent);

}  // namespace halvorune::desktop::watch
