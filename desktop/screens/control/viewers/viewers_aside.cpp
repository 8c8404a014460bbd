#include "desktop/screens/control/viewers/viewers_aside.h"

#include <QEvent>
#include <QScrollArea>

#include <algorithm>

#include "desktop/kit/layout/building.h"
#include "desktop/kit/status/indicators.h"
#include "desktop/kit/text/format.h"
#include "desktop/kit/text/tool_tip.h"
#include "desktop/screens/control/texts.h"

namespace halvorune::desktop::control {

using namespace kit;

namespace {

constexpr int least_width = 360;
constexpr int full_width = 720;
constexpr int widest_pill_text = 272;
constexpr int pill_height = 28;
constexpr int pill_line_gap = 8;
constexpr int most_pill_lines = 3;
constexpr TextStyle small_print{.type = {12}, .colour = colour::caption};
constexpr char all_channels[] = "All Channels";

QWidget* make_live_indicator() {
    auto* indicator = named("live_indicator", new Row(6));
    indicator->add(new StatusDot(colour::cyan, nullptr, 6));
    indicator->add(new Label("Updating in real time", small_print));
    indicator->setToolTip("From the relay, every 2 seconds");
    indicator->hide();
    return indicator;
}

TextField* make_search_field() {
    auto* field = named("viewer_search", new TextField({.placeholder = "Email or Watermark code",
                                                        .size = TextField::Size::small,
                                                        .leading_icon = Icon::search,
                                                        .clearable = true}));
    field->editor()->setAccessibleName("Search live Viewers");
    field->setFixedWidth(220);
    return field;
}

QString viewers_text(const ChannelInfo& channel, const PresenceSnapshot* snapshot) {
    return snapshot ? count_text(snapshot->of_channel(channel.id).viewers) : no_value;
}

QString subtitle_text(const ChannelInfo* channel, const PresenceSnapshot* snapshot) {
    if (!channel) return QString("%1 Viewers").arg(snapshot ? count_text(snapshot->viewers_total) : no_value);
    if (channel->is_live())
        return QString("%1 · %2 watching").arg(channel->broadcast_title, viewers_text(*channel, snapshot));
    return channel->is_ready() ? "Ready · not live yet" : "Offline";
}

}  // namespace

ViewersAside::ViewersAside(QWidget* parent)
    : Panel(PanelKind::rail, parent),
      title_(named("panel_title", new Label({}, {.type = {17, 600}, .elide = true}))),
      subtitle_(named("panel_subtitle", new Label({}, {.colour = colour::caption, .elide = true}))),
      live_indicator_(make_live_indicator()),
      search_field_(make_search_field()),
      filter_row_(new Flow(8, pill_line_gap)),
      pills_(named("filter_pills", new QScrollArea)),
      message_(named("panel_message", new InlineMessage)),
      table_(new ViewerTable),
      footer_(named("panel_footer", new Label(no_value, small_print))) {
    setObjectName("live_viewers");
    setAccessibleName("Live Viewers");
    setMinimumWidth(least_width);
    setMaximumWidth(full_width);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    add(make_head());
    add(table_);
    add_stretch();
    add(make_footer());
}

void ViewersAside::update_summary(const ListView& view, const PresenceSnapshot* snapshot) {
    const ChannelInfo* chosen = view.filtered_channel();
    title_->set_text(chosen ? chosen->name : all_channels);
    subtitle_->set_text(subtitle_text(chosen, snapshot));
    subtitle_->setMaximumWidth(subtitle_->fontMetrics().horizontalAdvance(subtitle_->full_text()) + 1);
    table_->set_headings(view);

    std::vector<Filter> filters{{{}, all_channels, !view.is_one_channel()}};
    for (const ChannelInfo& channel : view.channels) {
        if (!channel.is_live()) continue;
        const QString name = kit::bounded_text(channel.name);
        filters.push_back(
            {channel.id, QString("%1 · %2").arg(name, viewers_text(channel, snapshot)), &channel == chosen});
    }
    set_filters(view.channel_filter, std::move(filters));
}

QSize ViewersAside::sizeHint() const {
    return {full_width, Panel::sizeHint().height()};
}

QWidget* ViewersAside::make_head() {
    auto* head = new Stack(14);
    head->set_padding(20, 18);

    auto* titles = head->add(new Row(10));
    // A Channel's long name gives way, so that the head keeps the panel's width and its pills' lines count.
    title_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    subtitle_->share_baseline_with(*title_);
    titles->add(title_, 0, Qt::AlignBottom);
    titles->add(subtitle_, 1, Qt::AlignBottom);
    titles->add(live_indicator_, 0, Qt::AlignVCenter);
    // The subtitle takes the room it needs before the space at the end does.
    titles->add_stretch(0);

    auto* search = head->add(new Row(12));
    search->add(search_field_, 0, Qt::AlignVCenter);
    search->add_stretch();

    scroll_vertically(pills_, filter_row_);
    pills_->installEventFilter(this);
    filter_row_->installEventFilter(this);
    head->add(pills_);
    head->add(message_);
    return head;
}

bool ViewersAside::eventFilter(QObject* watched, QEvent* event) {
    const bool pills_changed = (watched == pills_ && event->type() == QEvent::Resize) ||
                               (watched == filter_row_ && event->type() == QEvent::LayoutRequest);
    if (pills_changed) fit_pills();
    return Panel::eventFilter(watched, event);
}

void ViewersAside::fit_pills() {
    constexpr int most_height = most_pill_lines * pill_height + (most_pill_lines - 1) * pill_line_gap;
    pills_->setFixedHeight(std::min(preferred_height(filter_row_, pills_->viewport()->width()), most_height));
}

QWidget* ViewersAside::make_footer() {
    auto* row = new Row(12);
    row->set_padding(20, 12);
    row->add(footer_, 1, Qt::AlignVCenter)->setToolTip("Viewers connected now");
    return row;
}

void ViewersAside::set_filters(const QString& key, std::vector<Filter> filters) {
    if (key == filter_key_ && filters == filters_) return;
    filter_key_ = key;
    filters_ = std::move(filters);
    filter_row_->clear();
    // New pills would come last in the Tab order, after the table below them.
    QWidget* before = search_field_->editor();
    for (const Filter& filter : filters_) {
        Pill* pill = make_pill(filter);
        filter_row_->add(pill);
        setTabOrder(before, pill);
        before = pill;
    }
}

Pill* ViewersAside::make_pill(const Filter& filter) {
    auto* pill = new Pill(filter.text, filter_row_, pill_height);
    // A long Channel name is cut in its middle, so that the count at the end stays and the pill fits the
    // narrowest panel.
    const QString shown = pill->fontMetrics().elidedText(filter.text, Qt::ElideMiddle, widest_pill_text);
    if (shown != filter.text) {
        pill->setText(shown);
        set_plain_tool_tip(pill, filter.text);
    }
    pill->setObjectName(filter.channel_id.isEmpty() ? "filter_all" : "filter_" + filter.channel_id);
    pill->setChecked(filter.checked);
    connect(pill, &Pill::clicked, this, [this, pill, filter] {
        pill->setChecked(filter.checked);  // It follows the selection, not the click.
        emit selected(filter.channel_id);
    });
    return pill;
}

}  // namespace halvorune::desktop::control
