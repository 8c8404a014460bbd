#include "desktop/screens/control/control_screen.h"

#include <QEvent>
#include <QTime>

#include <algorithm>

#include "desktop/api/push_client.h"
#include "desktop/connection/session/local_session.h"
#include "desktop/kit/forms/error_text.h"
#include "desktop/kit/layout/building.h"
#include "desktop/kit/messages/empty_state.h"
#include "desktop/kit/status/badge.h"
#include "desktop/kit/text/format.h"
#include "desktop/screens/control/tile/tile_board.h"
#include "desktop/screens/control/viewers/viewers_aside.h"

namespace halvorune::desktop::control {

using namespace kit;

namespace {

struct Counts {
    int live = 0;
    int ready = 0;
    int offline = 0;
};

// Of every Channel listed, also those whose tiles are still to come.
Counts count_states(const TileBoard& board) {
    Counts counts;
    for (const ChannelInfo& channel : board.channels()) {
        counts.live += channel.is_live();
        counts.ready += channel.is_ready();
        counts.offline += channel.is_offline();
    }
    return counts;
}

Badge* count_badge(const QString& name, Tone tone, const QString& tool_tip) {
    auto* badge = named(name, new Badge({}, tone));
    badge->setToolTip(tool_tip);
    return badge;
}

// The counts keep to one line: in a narrow column the clock gives up its caption first, and then its place.
class TimeThatGivesWay final : public QObject {
public:
    TimeThatGivesWay(QWidget* header, QWidget* counts, QWidget* time, QWidget* caption, int gap)
        : QObject(header), header_(header), counts_(counts), time_(time), caption_(caption), gap_(gap) {
        header->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Resize && event->type() != QEvent::LayoutRequest) return false;
        // Only the counts hold the column open: the time that they leave room for must not widen it.
        const int counts = counts_->sizeHint().width();
        header_->setMinimumWidth(counts);
        const int room = header_->width() - counts - gap_;
        const int clock = clock_width();
        const int caption = caption_->sizeHint().width() + gap_;
        time_->setVisible(clock <= room);
        caption_->setVisible(clock + caption <= room);
        return false;
    }

private:
    int clock_width() const {
        int width = 0;
        for (const auto* part : time_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (part != caption_) width += part->sizeHint().width();
        }
        return width;
    }

    QWidget* header_;
    QWidget* counts_;
    QWidget* time_;
    QWidget* caption_;
    int gap_;
};

}  // namespace

ControlScreen::ControlScreen(AppContext& context, Options options, QWidget* parent)
    : QWidget(parent),
      room_(context, std::move(options)),
      count_live_(count_badge("count_live", Tone::live, "Channels live now")),
      count_ready_(count_badge("count_ready", Tone::ready, "Channels with a laptop connected, not live yet")),
      count_offline_(count_badge("count_offline", Tone::offline, "Channels with no laptop connected")),
      clock_(named("clock", new Label({}, {.type = {.weight = 600, .tabular = true}}))),
      error_(named("error", new InlineMessage)),
      cut_(named("channels_cut", new Label({}, {.colour = colour::caption, .wrap = true}))),
      empty_(named("empty", new EmptyState("No Channels", {}, Icon::none))),
      board_(new TileBoard([this](const ChannelInfo& channel) { return make_tile(channel); })),
      aside_(new ViewersAside),
      status_(context.status.section("control")) {
    setObjectName("control_screen");
    auto* columns = hbox(0, this);
    columns->addWidget(make_main_column(), 1);
    columns->addWidget(aside_);
    connect_parts();

    status_.add_provider([this] { return showing_ ? tiles_json() : QJsonArray(); });
    tick_timer_.start(room_.options.tick_ms);
    tick();
    feed_.refresh();
}

void ControlScreen::select(const QString& channel_id) {
    chosen_ = channel_id;
    apply_selection();
}

QString ControlScreen::selected_channel() const {
    const Channels& listed = board_->channels();
    if (chosen_) return find_channel(listed, *chosen_) ? *chosen_ : QString();
    const auto live = std::ranges::find_if(listed, &ChannelInfo::is_live);
    return live == listed.end() ? QString() : live->id;
}

void ControlScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    set_showing(true);
    if (feed_.has_loaded()) feed_.refresh();
}

void ControlScreen::hideEvent(QHideEvent* event) {
    set_showing(false);
    QWidget::hideEvent(event);
}

QWidget* ControlScreen::make_main_column() {
    auto* column = new Stack(16);
    column->set_padding(24, 20);
    column->add(make_header());
    column->add(error_);
    column->add(cut_)->hide();
    column->add(empty_)->hide();
    column->add(board_, 1);
    return column;
}

QWidget* ControlScreen::make_header() {
    auto* header = new Row(10);
    auto* counts = header->add(new Row(10), 0, Qt::AlignVCenter);
    for (Badge* badge : {count_live_, count_ready_, count_offline_}) counts->add(badge, 0, Qt::AlignVCenter);
    header->add_stretch();
    auto* time = header->add(new Row(10), 0, Qt::AlignVCenter);
    auto* caption = time->add(named("clock_caption", new Label("Local time", {.colour = colour::caption})), 0,
                              Qt::AlignVCenter);
    time->add(clock_, 0, Qt::AlignVCenter);
    time->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    clock_->setToolTip("Local time");
    new TimeThatGivesWay(header, counts, time, caption, 10);
    return header;
}

void ControlScreen::connect_parts() {
    connect(&feed_, &ChannelFeed::loaded, this, &ControlScreen::apply_channels);
    connect(&feed_, &ChannelFeed::failed, this, &ControlScreen::show_load_error);
    connect(&feed_, &ChannelFeed::state_changed, &run_sheets_, &RunSheets::queue_reload);
    connect(&writes_, &ChannelWrites::finished, &feed_, &ChannelFeed::refresh);
    connect(&run_sheets_, &RunSheets::saved, &feed_, &ChannelFeed::refresh);
    connect(&run_sheets_, &RunSheets::changed, this, [this](const QString& id, const QStringList& titles) {
        if (ChannelTile* tile = board_->find(id)) tile->set_run_sheet(titles);
    });
    connect(aside_, &ViewersAside::selected, this, &ControlScreen::select);
    connect(&panel_, &ViewersPanel::presence_changed, this, &ControlScreen::apply_presence);
    connect(&room_.app.push, &api::PushClient::connected, this, &ControlScreen::on_push_connected);
    connect(&room_.app.session, &api::Session::changed, this, &ControlScreen::on_session_changed);
    connect(&tick_timer_, &QTimer::timeout, this, &ControlScreen::tick);
}

ChannelTile* ControlScreen::make_tile(const ChannelInfo& channel) {
    auto* tile = new ChannelTile(channel, room_.app.viewers, room_.options.make_presenter, can_preview(),
                                 board_->body());
    tile->set_run_sheet(run_sheets_.run_sheet_of(channel.id));
    run_sheets_.tile_made(channel.id);
    tile->set_showing(showing_);
    tile->set_selected(channel.id == selected_channel());
    tile->set_presence(presence_of(channel.id));
    writes_.serve(tile);
    connect(tile, &ChannelTile::run_sheet_requested, this,
            [this, tile] { run_sheets_.open_run_sheet(tile->info()); });
    connect(tile, &ChannelTile::select_requested, this, [this, tile] { select(tile->info().id); });
    return tile;
}

void ControlScreen::apply_channels(const Channels& channels, bool is_cut) {
    error_->clear();
    cut_->set_text_or_hide(is_cut ? kit::cut_list_text(std::ssize(channels), "Channels") : QString());
    run_sheets_.set_channels(channels);
    board_->set_channels(channels);
    empty_->setVisible(channels.empty());
    apply_selection();
    tick();
}

void ControlScreen::show_load_error(const api::ApiError& error) {
    error_->show_error(error_text(error), [this] { feed_.refresh(); });
    room_.report_forbidden(error);
}

// Anything may have changed while no events came.
void ControlScreen::on_push_connected(bool connected) {
    if (!connected) return;
    for (const ChannelInfo& channel : board_->channels()) run_sheets_.queue_reload(channel.id);
    feed_.refresh();
    panel_.reload_directory();
}

void ControlScreen::on_session_changed() {
    for (ChannelTile* tile : board_->tiles()) tile->set_preview_allowed(can_preview());
}

void ControlScreen::apply_selection() {
    const QString selected = selected_channel();
    for (ChannelTile* tile : board_->tiles()) tile->set_selected(tile->info().id == selected);
    panel_.set_channels(board_->channels(), selected);
    apply_presence();
}

void ControlScreen::apply_presence() {
    for (ChannelTile* tile : board_->tiles()) tile->set_presence(presence_of(tile->info().id));
    publish_status();
}

std::optional<ChannelPresence> ControlScreen::presence_of(const QString& channel_id) const {
    const PresenceSnapshot* snapshot = panel_.fresh_snapshot();
    return snapshot ? std::optional(snapshot->of_channel(channel_id)) : std::nullopt;
}

void ControlScreen::set_showing(bool showing) {
    if (std::exchange(showing_, showing) == showing) return;
    for (ChannelTile* tile : board_->tiles()) tile->set_showing(showing);
    tick();
}

void ControlScreen::tick() {
    for (ChannelTile* tile : board_->tiles()) tile->tick();
    const Counts counts = count_states(*board_);
    count_live_->set_text(QString("%1 LIVE").arg(counts.live));
    count_ready_->set_text(QString("%1 READY").arg(counts.ready));
    count_offline_->set_text(QString("%1 OFFLINE").arg(counts.offline));
    clock_->set_text(QTime::currentTime().toString("HH:mm:ss"));
    publish_status();
}

QJsonObject ControlScreen::status_json() const {
    const Counts counts = count_states(*board_);
    return {{"channels", counts.live + counts.ready + counts.offline},
            {"live", counts.live},
            {"ready", counts.ready},
            {"offline", counts.offline},
            {"loaded", feed_.has_loaded()},
            {"showing", showing_},
            {"presence_fresh", panel_.is_fresh()},
            {"viewers", panel_.viewers_json()}};
}

// A tile that is still to come reads as one that follows no stream yet.
QJsonArray ControlScreen::tiles_json() const {
    QJsonArray tiles;
    for (const ChannelInfo& channel : board_->channels()) {
        const ChannelTile* tile = board_->find(channel.id);
        tiles.append(tile ? tile->status_json()
                          : tile_status_json({.info = channel,
                                              .run_sheet_next = run_sheets_.run_sheet_of(channel.id).size(),
                                              .presence = presence_of(channel.id)}));
    }
    return tiles;
}

QWidget* make_control_screen(AppContext& context, QWidget* parent) {
    const auto on_forbidden = [&session = context.session] { api::refresh_local_session(&session); };
    return new ControlScreen(context, {.on_forbidden = on_forbidden}, parent);
}

}  // namespace halvorune::desktop::control
