#include "desktop/screens/control/tile/tile_metrics.h"

#include "desktop/kit/layout/building.h"
#include "desktop/screens/control/texts.h"

namespace halvorune::desktop::control {

using namespace kit;

namespace {

constexpr TextStyle figure{.type = {.px = 24, .weight = 600, .letter_spacing = -0.02, .tabular = true}};
constexpr TypeStyle words{15, 600};

enum Bars { no_bars = 0, weak_bars = 2, ready_bars = 3, live_bars = 4 };

constexpr int uplink_gap = 8;

// The values stand on one line also where a caption wraps.
QWidget* metric_cell(const QString& caption, QWidget* value, const QString& tool_tip,
                     QWidget*& caption_label) {
    auto* cell = new Stack(2);
    auto* label = cell->add(new SectionLabel(caption, nullptr, true), 1);
    caption_label = label;
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    cell->add(value)->setFixedHeight(QFontMetrics(font(figure.type)).height());
    cell->setToolTip(tool_tip);
    return cell;
}

}  // namespace

TileMetrics::TileMetrics(QWidget* parent)
    : Grid(4, gap, parent),
      viewers_(named("viewers", new Label(no_value, figure))),
      latency_(named("median_latency", new Label(no_value, figure))),
      bars_(named("uplink_bars", new SignalBars)),
      uplink_(named("uplink", new Label(no_value, {.type = words}))),
      streamer_(named("streamer", new Label({}, {.type = words, .elide = true}))) {
    auto* uplink_row = new Row(uplink_gap);
    uplink_row->add(bars_, 0, Qt::AlignVCenter);
    uplink_row->add(uplink_, 1, Qt::AlignVCenter);

    add(metric_cell("Viewers", viewers_, "Viewers watching now", captions_[0]));
    add(metric_cell("Median latency", latency_, "The Viewers' median glass-to-glass latency", captions_[1]));
    add(metric_cell("Uplink", uplink_row, "The streaming laptop's upload to the relay", captions_[2]));
    add(metric_cell("Streamer", streamer_, "Who started streaming to this Channel", captions_[3]));
}

// What the four take on one line with no figures in them, whatever they show.
QSize TileMetrics::minimumSizeHint() const {
    const int figure_dash = QFontMetrics(viewers_->font()).horizontalAdvance(no_value);
    const int uplink_dash =
        bars_->sizeHint().width() + uplink_gap + QFontMetrics(uplink_->font()).horizontalAdvance(no_value);
    const int values[] = {figure_dash, figure_dash, uplink_dash, 0};
    int width = (std::ssize(captions_) - 1) * gap;
    for (int i = 0; i < std::ssize(captions_); ++i)
        width += std::max(captions_[i]->minimumSizeHint().width(), values[i]);
    return {width, Grid::minimumSizeHint().height()};
}

void TileMetrics::update_metrics(const ChannelInfo& channel, const std::optional<ChannelPresence>& presence) {
    const bool counted = channel.is_live() && presence;
    viewers_->set_text(counted ? count_text(presence->viewers) : no_value);
    latency_->set_text(counted ? latency_text(presence->latency_p50_ms) : no_value);
    streamer_->set_text(text_or_dash(channel.streamer));
    for (Label* label : {viewers_, latency_, streamer_})
        label->set_colour(channel.is_live() ? colour::text : colour::muted);
    show_uplink(presence && !channel.is_offline() ? presence->uplink : std::nullopt, channel.is_live());
}

void TileMetrics::show_uplink(const std::optional<UplinkStats>& uplink, bool live) {
    const bool weak = live && uplink && uplink->weak;
    uplink_->set_text(uplink ? bitrate_text(uplink->capacity_bps.value_or(uplink->bitrate_bps)) : no_value);
    uplink_->setToolTip(weak ? "Too slow for full quality: Viewers get a lower bitrate" : "");
    if (weak) {
        uplink_->set_colour(colour::amber_text);
        bars_->set_level(weak_bars, colour::amber);
    } else if (uplink) {
        uplink_->set_colour(colour::text);
        bars_->set_level(live ? live_bars : ready_bars, colour::text);
    } else {
        uplink_->set_colour(colour::muted);
        bars_->set_level(no_bars, colour::text);
    }
}

}  // namespace halvorune::desktop::control
