#include "desktop/screens/watch/channel_panel.h"

#include <QPainter>
#include <QScrollArea>

#include "desktop/kit/controls/button.h"
#include "desktop/kit/controls/toggles.h"
#include "desktop/kit/layout/boxes.h"
#include "desktop/kit/layout/building.h"
#include "desktop/kit/layout/focus_chain.h"
#include "desktop/kit/text/label.h"
#include "desktop/screens/watch/channel_rows.h"

namespace halvorune::desktop::watch {
namespace {

namespace colour = kit::colour;
using kit::Label;

constexpr int open_width = 300;
constexpr int rail_width = 52;

kit::Panel* make_band(Qt::Edge line) {
    auto* band = new kit::Panel(kit::PanelKind::plain);
    band->set_colours(colour::window, colour::raised);
    band->set_edges(line);
    return band;
}

QString count_text(std::size_t in_view) {
    return QString("%1 of %2 in view").arg(in_view).arg(Selection::most_in_view);
}

// The rail's caption, read from bottom to top.
class VerticalLabel : public QWidget {
public:
    VerticalLabel() {
        const QFontMetrics metrics(font_);
        setFixedSize(metrics.height(), metrics.horizontalAdvance(text_) + 4);
        setAccessibleName("Channels");
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(font_);
        painter.setPen(kit::to_qcolor(colour::caption));
        painter.translate(0, height());
        painter.rotate(-90);
        painter.drawText(rect().transposed(), Qt::AlignCenter, text_);
    }

private:
    const QString text_ = "CHANNELS";
    const QFont font_ = kit::font({.px = 12, .weight = 600, .letter_spacing = 0.12, .uppercase = true});
};

}  // namespace

ChannelPanel::ChannelPanel(QWidget* parent) : QWidget(parent) {
    setObjectName("channels");
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    auto* band = make_band(Qt::RightEdge);
    band->box()->setContentsMargins(0, 0, 1, 0);
    kit::vbox(0, this)->addWidget(band);
    auto* sides = band->add(new kit::Row(0), 1);
    open_side_ = sides->add(make_open_side());
    rail_ = sides->add(make_rail());
    set_latency_allowed(false);
    set_open(true);
}

QWidget* ChannelPanel::make_open_side() {
    auto* side = new kit::Stack(0);
    side->add(make_header());
    kit::scroll_vertically(side->add(new QScrollArea, 1), make_sections());
    side->add(make_options());
    return side;
}

QWidget* ChannelPanel::make_header() {
    auto* header = make_band(Qt::BottomEdge);
    header->setFixedHeight(56);
    auto* row = header->add(new kit::Row(10), 1);
    row->box()->setContentsMargins(20, 0, 12, 0);
    row->add(new Label("Channels", {.type = {.px = 16, .weight = 600}}), 0, Qt::AlignVCenter);
    count_ = row->add(new Label(count_text(0), {.type = {.px = 13}, .colour = colour::caption}), 0,
                      Qt::AlignVCenter);
    row->add_stretch();
    row->add(make_open_button(false), 0, Qt::AlignVCenter);
    return header;
}

ChannelPanel::Section ChannelPanel::make_section(const QString& title, int top_margin) {
    auto* whole = new kit::Stack(6);
    whole->box()->setContentsMargins(12, top_margin, 12, 8);
    whole->add(make_caption(title, {8, 0, 8, 4}));
    return {whole, whole->add(new kit::Stack(6))};
}

QWidget* ChannelPanel::make_sections() {
    live_ = make_section("Live now", 16);
    nothing_live_ = live_.whole->add(new Label("Nothing is live.", {.colour = colour::caption}));
    nothing_live_->setContentsMargins(8, 6, 8, 6);
    limit_ = live_.whole->add(new Label("4 is the most you can watch at once.",
                                        {.type = {.px = 12}, .colour = colour::caption, .wrap = true}));
    limit_->setContentsMargins(8, 4, 8, 4);
    up_next_ = make_section("Up next", 12);
    offline_ = make_section("Offline", 12);

    auto* sections = new kit::Stack(0);
    for (const Section& section : {live_, up_next_, offline_}) sections->add(section.whole);
    cut_ = kit::named(
        "channels_cut",
        sections->add(new Label({}, {.type = {.px = 12}, .colour = colour::caption, .wrap = true})));
    cut_->setContentsMargins(20, 8, 20, 12);
    cut_->hide();
    sections->add_stretch();
    return sections;
}

QWidget* ChannelPanel::make_options() {
    auto* options = make_band(Qt::TopEdge);
    options->set_padding(20, 16);
    options->set_gap(14);
    const auto add_switch = [&](const QString& text, void (ChannelPanel::*changed)(bool)) {
        auto* option = options->add(new kit::Switch(text));
        option->setChecked(true);
        connect(option, &kit::Switch::toggled, this, changed);
        return option;
    };
    auto_add_ = add_switch("Add new Broadcasts automatically", &ChannelPanel::auto_add_changed);
    auto_remove_ = add_switch("Remove ended Broadcasts automatically", &ChannelPanel::auto_remove_changed);
    show_latency_ = add_switch("Show latency on LIVE badges", &ChannelPanel::show_latency_changed);
    return options;
}

QWidget* ChannelPanel::make_rail() {
    auto* rail = new kit::Stack(8);
    rail->box()->setContentsMargins(6, 12, 6, 0);
    rail->add(make_open_button(true), 0, Qt::AlignHCenter);
    rail->add_spacing(8);
    rail->add(new VerticalLabel, 0, Qt::AlignHCenter);
    rail->add_stretch();
    return rail;
}

QWidget* ChannelPanel::make_open_button(bool opens) {
    auto* button = new kit::Button(opens ? "Show Channel list" : "Collapse Channel list",
                                   {.variant = kit::ButtonVariant::link,
                                    .size = opens ? kit::ButtonSize::regular : kit::ButtonSize::medium,
                                    .icon = opens ? kit::Icon::panel_expand : kit::Icon::panel_collapse,
                                    .icon_only = true});
    button->set_override({.text = colour::secondary, .enabled = true});
    connect(button, &kit::Button::clicked, this, [this, opens] {
        set_open(opens);
        emit open_changed(opens);
    });
    return button;
}

void ChannelPanel::refresh(const Selection& selection, const QSet<QString>& waiting_channels) {
    count_->set_text(count_text(selection.entries().size()));
    const Channels live = selection.channels_in_state(Channel::State::live);
    const QWidget* const focused = window()->focusWidget();
    const QString focused_channel = live_.rows->isAncestorOf(focused) ? focused->objectName() : QString();
    live_.rows->clear();
    std::vector<QWidget*> rows;
    for (const Channel& channel : live) {
        const bool ticked = selection.is_live_in_view(channel.id);
        auto* row = live_.rows->add(new LiveRow(channel, {.ticked = ticked,
                                                          .disabled = !ticked && selection.is_full(),
                                                          .waiting = waiting_channels.contains(channel.id)}));
        connect(row->check_box(), &kit::CheckBox::clicked, this,
                [this, id = channel.id] { emit toggled(id); });
        if (channel.id == focused_channel) row->check_box()->setFocus();
        rows.push_back(row);
    }
    // Made after the window has shown, they would come last for Tab, after the options below them.
    kit::chain_after(live_.rows, rows);
    nothing_live_->setVisible(live.empty());
    limit_->setVisible(selection.is_full());
    fill(up_next_, selection.channels_in_state(Channel::State::ready), make_up_next_row);
    fill(offline_, selection.channels_in_state(Channel::State::offline), make_offline_row);
}

void ChannelPanel::fill(Section section, const Channels& channels, QWidget* (*make_row)(const Channel&)) {
    section.rows->clear();
    for (const Channel& channel : channels) section.rows->add(make_row(channel));
    section.whole->setVisible(!channels.empty());
}

void ChannelPanel::set_open(bool open) {
    open_side_->setVisible(open);
    rail_->setVisible(!open);
    setFixedWidth(open ? open_width : rail_width);
}

void ChannelPanel::set_options(bool auto_add, bool auto_remove, bool show_latency) {
    const QSignalBlocker silent(this);
    auto_add_->setChecked(auto_add);
    auto_remove_->setChecked(auto_remove);
    show_latency_->setChecked(show_latency);
}

void ChannelPanel::set_cut(const QString& text) {
    cut_->set_text_or_hide(text);
}

void ChannelPanel::set_latency_allowed(bool allowed) {
    show_latency_->setVisible(allowed);
}

}  // namespace halvorune::desktop::watch
