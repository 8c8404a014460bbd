#include "desktop/screens/watch/main_area.h"

#include <QApplication>
#include <QFontMetrics>

#include <algorithm>

#include "desktop/kit/layout/boxes.h"
#include "desktop/kit/layout/building.h"
#include "desktop/kit/messages/empty_state.h"
#include "desktop/kit/status/badge.h"
#include "desktop/kit/text/format.h"
#include "desktop/kit/text/tool_tip.h"
#include "desktop/screens/watch/channel_rows.h"
#include "desktop/screens/watch/grid.h"
#include "desktop/screens/watch/tile_frame.h"

namespace halvorune::desktop::watch {
namespace {

namespace colour = kit::colour;
using kit::Button;
using kit::Label;

constexpr int margin = 12;
constexpr int notice_lift = 32;
constexpr int gap_in_notice = 16;
// Stacked over the neighbour, the notice needs this much width for a few letters of each text.
constexpr int narrowest_stacked_notice = 240;
constexpr int up_next_width = 480;

kit::EmptyStyle empty_style(int icon_px, kit::TypeStyle title_type, int spacing) {
    return {.icon = kit::Icon::mark,
            .icon_px = icon_px,
            .icon_colour = colour::border,
            .title_type = title_type,
            .title_colour = colour::text,
            .detail_type = {.px = 16},
            .detail_colour = colour::secondary,
            .spacing = spacing,
            .action_size = kit::ButtonSize::large};
}

}  // namespace

MainArea::MainArea(QWidget* parent) : kit::Panel(kit::PanelKind::plain, parent) {
    setObjectName("watchmain");
    set_colours(colour::ink, colour::none);
    make_pick_state();
    make_nothing_live_state();
    make_notice();
}

void MainArea::make_pick_state() {
    pick_ =
        new kit::EmptyState("Pick a Broadcast to watch", "Tick up to 4 live Channels in the list.",
                            empty_style(64, {.px = 28, .weight = 600, .letter_spacing = -0.02}, 14), this);
    show_channels_ = pick_->set_action("Show Channels");
    connect(show_channels_, &Button::clicked, this, &MainArea::show_channels_clicked);
}

void MainArea::make_nothing_live_state() {
    nothing_live_ =
        new kit::EmptyState("Nothing is live right now",
                            "When a Broadcast starts you'll get a notice and can add it to your view.",
                            empty_style(72, {.px = 32, .weight = 600}, 16), this);
    up_next_ = nothing_live_->add(new kit::Stack(8), Qt::AlignHCenter);
    up_next_->setFixedWidth(up_next_width);
    up_next_->box()->setContentsMargins(0, 12, 0, 0);
}

void MainArea::make_notice() {
    notice_ = new kit::Panel(kit::PanelKind::card, this);
    notice_->setObjectName("notice");
    notice_->set_colours(kit::with_alpha(colour::window, 0xF5), colour::border);
    notice_->box()->setContentsMargins(20, 14, 14, 14);
    notice_->hide();

    // One line: the badge, the heading and the detail read as one sentence, and the actions follow. Stacked,
    // the detail and then the actions go below the heading.
    notice_sentence_ = notice_->add(new kit::Row(0));
    notice_lead_ = notice_sentence_->add(new kit::Row(gap_in_notice), 0, Qt::AlignVCenter);
    notice_lead_->add(new kit::Badge("LIVE", kit::Tone::live), 0, Qt::AlignVCenter);
    notice_title_ = notice_lead_->add(
        kit::named("notice_title", new Label({}, {.type = {.px = 16, .weight = 600}})), 0, Qt::AlignVCenter);
    notice_lead_->add_stretch();
    notice_detail_ = notice_sentence_->add(kit::named("notice_detail", new Label({}, {.type = {.px = 16}})),
                                           0, Qt::AlignVCenter);
    notice_gap_ = new QSpacerItem(gap_in_notice, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    notice_sentence_->box()->addSpacerItem(notice_gap_);
    auto* actions = notice_sentence_->add(new kit::Row(gap_in_notice), 0, Qt::AlignVCenter);
    add_to_view_ = actions->add(new Button("Add to view", {.variant = kit::ButtonVariant::primary}));
    connect(add_to_view_, &Button::clicked, this, &MainArea::offer_accepted);
    connect(actions->add(new Button("Not now")), &Button::clicked, this, &MainArea::offer_declined);
    actions->add_stretch();
}

void MainArea::set_notice_neighbour(QWidget* neighbour) {
    notice_neighbour_ = neighbour;
}

void MainArea::set_tiles(const std::vector<TileFrame*>& frames) {
    frames_.assign(frames.begin(), frames.end());
    relayout();
}

void MainArea::set_empty_state(bool any_tile, bool any_live, bool panel_open, const Channels& ready) {
    pick_->setVisible(!any_tile && any_live);
    show_channels_->setVisible(!panel_open);
    nothing_live_->setVisible(!any_tile && !any_live);

    up_next_->clear();
    up_next_cards_.clear();
    if (!ready.empty()) up_next_->add(make_caption("Up next", {4, 0, 0, 0}))->show();
    // Shown at once, so that they count in the size hint that is read next.
    for (const Channel& channel : ready) up_next_cards_.push_back(up_next_->add(make_up_next_card(channel)));
    up_next_more_ = kit::named(
        "up_next_more", up_next_->add(new Label({}, {.type = {.px = 13}, .colour = colour::secondary})));
    up_next_more_->setContentsMargins(4, 0, 0, 0);
    show_up_next_cards(up_next_cards_.size());
    up_next_->setVisible(!ready.empty());
    up_next_->updateGeometry();
    relayout();
}

void MainArea::show_notice(const Channel* channel, bool view_is_full) {
    if (channel) {
        offered_title_ = kit::bounded_text(short_title(channel->title));
        offered_name_ = kit::bounded_text(channel->name);
        add_to_view_->setEnabled(!view_is_full);
        add_to_view_->setToolTip(view_is_full ? "4 Broadcasts are in view. Remove one to add this one." : "");
    }
    notice_->setVisible(channel != nullptr);
    relayout();
}

void MainArea::show_up_next_cards(std::size_t count) {
    if (!up_next_more_) return;
    for (std::size_t i = 0; i < up_next_cards_.size(); ++i) up_next_cards_[i]->setVisible(i < count);
    // The layouts between would learn of it only on the next turn of the event loop, and the fit asks now.
    up_next_->box()->invalidate();
    up_next_->updateGeometry();
    nothing_live_->layout()->invalidate();
    const std::size_t hidden = up_next_cards_.size() - std::min(count, up_next_cards_.size());
    const bool all = hidden == up_next_cards_.size();
    up_next_more_->set_text_or_hide(
        hidden == 0 ? QString()
                    : QString(all ? "%1 in the Channel list." : "%1 more in the Channel list.").arg(hidden));
}

void MainArea::relayout() {
    // As wide as the state in an area too narrow for the cards' own width; the names elide.
    const QMargins inside = nothing_live_->contentsMargins() + nothing_live_->layout()->contentsMargins();
    up_next_->setFixedWidth(
        std::clamp(width() - 2 * margin - inside.left() - inside.right(), 0, up_next_width));
    for (kit::EmptyState* state : {pick_, nothing_live_}) {
        if (state->isHidden()) continue;
        // A narrow area wraps the texts, so the state needs the height of its wrapped lines. An area too low
        // for them gives up the picture, so that the texts and the up-next cards stay whole.
        const auto needed = [&] {
            QSize size = state->sizeHint().boundedTo(this->size());
            if (state->hasHeightForWidth())
                size.setHeight(std::max(size.height(), state->heightForWidth(size.width())));
            return size;
        };
        state->set_picture_shown(true);
        if (state == nothing_live_) {
            up_next_->setVisible(!up_next_cards_.empty());
            show_up_next_cards(up_next_cards_.size());
        }
        QSize size = needed();
        if (size.height() > height()) {
            state->set_picture_shown(false);
            size = needed();
        }
        // Lower still, the last cards give way to a line that counts them, so that none is crushed.
        for (std::size_t shown = up_next_cards_.size();
             state == nothing_live_ && size.height() > height() && shown > 0;) {
            show_up_next_cards(--shown);
            size = needed();
        }
        if (state == nothing_live_ && size.height() > height()) {
            up_next_->hide();
            nothing_live_->layout()->invalidate();
            size = needed();
        }
        size.setHeight(std::min(size.height(), height()));
        state->setGeometry({{(width() - size.width()) / 2, (height() - size.height()) / 2}, size});
    }
    std::erase(frames_, nullptr);
    set_notes_one_line(false);
    int room = place_notice();
    std::vector<QRect> places = grid_places(room);
    const auto overflows = [&] {
        return std::ranges::any_of(places, [&](const QRect& place) { return place.bottom() >= room; });
    };
    const auto question_cut = [&] {
        return notice_detail_->isHidden() || !notice_detail_->full_text().endsWith(u"Add to view?");
    };
    // Where the tiles run under the notice, or its line has no room for the question, it moves over the
    // neighbour if it can, and the tiles take the whole height.
    if (!notice_->isHidden() && (overflows() || question_cut()) && place_notice_beside()) {
        room = height();
        places = grid_places(room);
    }
    if (!notice_->isHidden()) put_notice();
    // Where they still run out of room, their notes keep to one line.
    if (overflows()) {
        set_notes_one_line(true);
        places = grid_places(room);
    }
    for (std::size_t i = 0; i < frames_.size(); ++i) {
        frames_[i]->setGeometry(places[i]);
        frames_[i]->schedule_window_sync();
    }
    // New tiles, notes or a width that takes them in one row change what the window may shrink to.
    if (const int least = least_tiles_height(); least != least_height_) {
        least_height_ = least;
        updateGeometry();
    }
}

QSize MainArea::minimumSizeHint() const {
    const QSize base = kit::Panel::minimumSizeHint();
    return {base.width(), std::max(base.height(), least_tiles_height())};
}

void MainArea::resizeEvent(QResizeEvent* event) {
    kit::Panel::resizeEvent(event);
    relayout();
}

int MainArea::place_notice() {
    if (notice_->isHidden()) return height();
    set_notice_stacked(false);
    const int room = std::max(width() - 2 * margin, 0);
    fit_notice_texts(room);
    const QSize size = notice_->sizeHint().boundedTo({room, QWIDGETSIZE_MAX});
    const int top = height() - size.height() - notice_lift;
    notice_place_ = {{(width() - size.width()) / 2, top}, size};
    notice_owner_ = this;
    return std::max(top - margin, 0);
}

bool MainArea::place_notice_beside() {
    if (!notice_neighbour_ || notice_neighbour_->isHidden() ||
        notice_neighbour_->parentWidget() != parentWidget()) {
        return false;
    }
    const QRect beside = notice_neighbour_->geometry();
    const int room = beside.width() - 2 * margin;
    if (room < narrowest_stacked_notice) return false;
    set_notice_stacked(true);
    fit_notice_texts(room);
    const QSize size = notice_->sizeHint().boundedTo({room, QWIDGETSIZE_MAX});
    notice_place_ = {{beside.left() + margin, beside.bottom() + 1 - margin - size.height()}, size};
    // Over the neighbour it belongs to the parent that they share, so that nothing clips it.
    notice_owner_ = parentWidget();
    return true;
}

void MainArea::set_notice_stacked(bool stacked) {
    if (stacked == notice_stacked_) return;
    notice_stacked_ = stacked;
    notice_sentence_->box()->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    notice_sentence_->set_gap(stacked ? 4 : 0);
    notice_gap_->changeSize(stacked ? 0 : gap_in_notice, stacked ? 8 : 0, QSizePolicy::Fixed,
                            QSizePolicy::Fixed);
    notice_sentence_->box()->invalidate();
}

void MainArea::put_notice() {
    // A new parent hides the notice and takes the focus from its buttons, so it moves only when it must.
    if (notice_->parentWidget() != notice_owner_) {
        QWidget* focused =
            notice_->isAncestorOf(QApplication::focusWidget()) ? QApplication::focusWidget() : nullptr;
        notice_->setParent(notice_owner_);
        notice_->show();
        if (focused) focused->setFocus();
    }
    notice_->setGeometry(notice_place_);
    notice_->raise();
}

void MainArea::fit_notice_texts(int notice_width) {
    const QString live = " is live";
    const QString lead = offered_title_.isEmpty() ? QString() : " — ";
    const QString question = ". Add to view?";
    const QString whole_detail = lead + offered_title_ + question;
    show_notice_texts(offered_name_ + live, whole_detail);
    const QFontMetrics heading = notice_title_->fontMetrics();
    const QFontMetrics detail = notice_detail_->fontMetrics();
    // Stacked, the heading and the detail have a line each, and each gives way on its own.
    const QMargins margins = notice_->box()->contentsMargins();
    const int inside = notice_width - margins.left() - margins.right();
    const int beside_heading = notice_lead_->sizeHint().width() - notice_title_->sizeHint().width();
    int excess = notice_stacked_ ? heading.horizontalAdvance(offered_name_ + live) - (inside - beside_heading)
                                 : notice_->sizeHint().width() - notice_width;
    int detail_excess = notice_stacked_ ? detail.horizontalAdvance(whole_detail) - inside : 0;
    kit::set_plain_tool_tip(
        notice_, excess > 0 || detail_excess > 0 ? offered_name_ + live + whole_detail : QString());
    if (excess <= 0 && detail_excess <= 0) return;

    // The name gives way first and the title next, each down to a few letters, so that the question stays.
    const auto cut = [](const QFontMetrics& metrics, const QString& text, int least_letters, int& excess) {
        const int least = least_letters * metrics.horizontalAdvance(QString(u'…'));
        const int whole = metrics.horizontalAdvance(text);
        const int room = std::max(whole - excess, std::min(least, whole));
        excess -= whole - room;
        return room < whole ? metrics.elidedText(text, Qt::ElideRight, room) : text;
    };
    const QString name = cut(heading, offered_name_, 8, excess);
    if (notice_stacked_) {
        const QString title =
            offered_title_.isEmpty() ? QString() : cut(detail, offered_title_, 4, detail_excess);
        const QString shown_heading =
            excess <= 0 ? name + live
                        : heading.elidedText(name + live, Qt::ElideRight, inside - beside_heading);
        const QString cut_detail = lead + title + question;
        return show_notice_texts(shown_heading, detail_excess <= 0
                                                    ? cut_detail
                                                    : detail.elidedText(cut_detail, Qt::ElideRight, inside));
    }
    const QString title = offered_title_.isEmpty() ? QString() : cut(detail, offered_title_, 4, excess);
    if (excess <= 0) return show_notice_texts(name + live, lead + title + question);
    const QString cut_detail = lead + title + question;
    const int detail_room = detail.horizontalAdvance(cut_detail) - excess;
    if (detail_room >= 4 * detail.horizontalAdvance(QString(u'…')))
        return show_notice_texts(name + live, detail.elidedText(cut_detail, Qt::ElideRight, detail_room));
    const int heading_room = std::max(heading.horizontalAdvance(name + live) + detail_room, 0);
    show_notice_texts(heading.elidedText(name + live, Qt::ElideRight, heading_room), {});
}

void MainArea::show_notice_texts(const QString& heading, const QString& detail) {
    notice_title_->set_text(heading);
    notice_detail_->set_text_or_hide(detail);
    // The layouts in between would learn of the new texts only on the next turn of the event loop.
    for (QWidget* label : {static_cast<QWidget*>(notice_title_), static_cast<QWidget*>(notice_detail_)}) {
        for (QWidget* box = label; box != notice_; box = box->parentWidget()) box->updateGeometry();
    }
}

void MainArea::set_notes_one_line(bool one_line) {
    for (TileFrame* frame : frames_) frame->set_note_one_line(one_line);
}

std::vector<QRect> MainArea::grid_places(int height) const {
    std::vector<GridTile> tiles;
    for (const TileFrame* frame : frames_) {
        tiles.push_back({!frame->note().isEmpty(), [frame](int width) { return frame->height_for(width); }});
    }
    return lay_out_grid({width(), height}, tiles);
}

int MainArea::least_tiles_height() const {
    std::vector<GridTile> tiles;
    for (const TileFrame* frame : frames_) {
        if (!frame) continue;
        tiles.push_back(
            {!frame->note().isEmpty(), [frame](int width) { return frame->least_height_for(width); }});
    }
    return least_grid_height(width(), tiles);
}

}  // namespace halvorune::desktop::watch
