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

// The values stand on one line also where a caption wraps. The cell is made first, so that the value is made
// inside it.
class MetricCell : public Stack {
public:
    MetricCell(const QString& caption, const QString& tool_tip, QWidget* parent)
        : Stack(2, parent), caption_(add(new SectionLabel(caption, this, true), 1)) {
        caption_->setWordWrap(true);
        caption_->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        setToolTip(tool_tip);
    }

    template <typename Widget>
    Widget* set_value(Widget* value) {
        add(value)->setFixedHeight(QFontMetrics(kit::font(figure.type)).height());
        return value;
    }
    QWidget* caption() const { return caption_; }

private:
    SectionLabel* caption_;
};

}  // namespace

TileMetrics::TileMetrics(QWidget* parent) : Grid(4, gap, parent) {
    const auto cell = [this](std::size_t place, const QString& caption, const QString& tool_tip) {
        auto* made = add(new MetricCell(caption, tool_tip, this));
        captions_[place] = made->caption();
        return made;
    };
    MetricCell* viewers = cell(0, "Viewers", "Viewers watching now");
    viewers_ = viewers->set_value(named("viewers", new Label(no_value, figure, viewers)));
    MetricCell* latency = cell(1, "Median latency", "The Viewers' median glass-to-glass latency");
    latency_ = latency->set_value(named("median_latency", new Label(no_value, figure, latency)));
    MetricCell* uplink = cell(2, "Uplink", "The streaming laptop's upload to the relay");
    auto* uplink_row = uplink->set_value(new Row(uplink_gap, uplink));
    bars_ = uplink_row->add(named("uplink_bars", new SignalBars(uplink_row)), 0, Qt::AlignVCenter);
    uplink_ = uplink_row->add(named("uplink", new Label(no_value, {.type = words}, uplink_row)), 1,
                              Qt::AlignVCenter);
    MetricCell* streamer = cell(3, "Streamer", "Who started streaming to this Channel");
    streamer_ =
        streamer->set_value(named("streamer", new Label({}, {.type = words, .elide = true}, streamer)));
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
