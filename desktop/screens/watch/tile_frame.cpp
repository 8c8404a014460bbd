/*
 * Shows one Broadcast as a tile: a header with title and badges, a note, and an area with either
 * the video or a card. `set_info` and `set_view` store what they are given and, on a change, call
 * `refresh` to set every part anew. What lies over the video is drawn as images and handed to the
 * Presenter, only when its key has changed. A filter on the child widgets turns clicks into focus
 * requests, and moves and resizes into new overlays or a later `sync_window`, which puts the
 * video's native window where its widget is.
 */
#include "desktop/screens/watch/tile_frame.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "desktop/kit/layout/building.h"
#include "desktop/kit/messages/empty_state.h"
#include "desktop/kit/messages/note.h"
#include "desktop/kit/status/badge.h"
#include "desktop/kit/text/format.h"
#include "desktop/kit/text/tool_tip.h"
#include "desktop/kit/video/video_frame.h"
#include "desktop/kit/video/video_tile.h"

namespace halvorune::desktop::watch {
namespace {

namespace colour = kit::colour;
using media::ViewerSide;
using media::ViewerState;

constexpr double worrying_latency_ms = 150;
// What of the title and the Channel's name a narrow tile keeps before its badge gives up its word.
constexpr int kept_letters = 6;

kit::VideoTileFrame::Spec tile_spec(bool compact) {
    return {.title_type = {.px = compact ? 16 : 20, .weight = 600},
            .header_height = compact ? 52 : 60,
            .compact_note = true,
            // Four tiles with notes fit the least window only with the note close to the picture.
            .note_margin = compact ? 4 : 12,
            .fixed_video_height = true,
            .backdrop = colour::ink};
}

// The card in place of the picture; in a small tile it shrinks, so that its title shows whole.
class NoticePage : public kit::EmptyState {
public:
    explicit NoticePage(const QString& title)
        : kit::EmptyState(title, {},
                          kit::EmptyStyle{.title_type = {.px = 26, .weight = 600},
                                          .title_colour = colour::text,
                                          .spacing = 18,
                                          .action_variant = kit::ButtonVariant::secondary,
                                          .action_size = kit::ButtonSize::large}) {}

protected:
    // One short side is enough: 400 by 170 is compact, 360 by 180 is not.
    void resizeEvent(QResizeEvent* event) override {
        kit::EmptyState::resizeEvent(event);
        set_compact(width() < small_width || height() < small_height);
    }

private:
    static constexpr int small_width = 360, small_height = 180;
};

kit::EmptyState* make_notice_page(const QString& title) {
    return new NoticePage(title);
}

// With a pixel to spare, since an eliding label compares fractional widths.
int start_width(const QLabel* label, const QString& text) {
    // "Evening jazz" is measured as "Evenin…", while a text of six letters or fewer is measured
    // whole and without the dots.
    const QString start = text.size() <= kept_letters ? text : text.left(kept_letters) + u'…';
    return static_cast<int>(std::ceil(QFontMetricsF(label->font()).horizontalAdvance(start))) + 1;
}

QString latency_text(std::optional<double> latency_ms) {
    return latency_ms ? QString("%1 ms").arg(std::llround(*latency_ms)) : "— ms";
}

// Keeps the video over the whole of itself, also when the window system reports the video elsewhere.
class Holder : public QWidget {
public:
    Holder(media::Presenter& presenter, QWidget* parent)
        : QWidget(parent), video_(new VideoTile(presenter, this)) {
        video_->installEventFilter(this);
    }

    VideoTile* video() const { return video_; }

protected:
    // Only watches: false lets the event go on to the video.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize) fit();
        return false;
    }
    void resizeEvent(QResizeEvent*) override { fit(); }

private:
    // Setting the geometry sends the video new move and resize events, which lead back here
    // through the filter; the comparison ends that circle. Qt does not make a widget smaller than
    // its minimum, so the wanted size is raised to it, or the two might never be equal. A holder
    // of 300 by 150 around a video of at least 320 by 180 gets 320 by 180, cut off at the holder's
    // edge.
    void fit() {
        const QRect wanted({}, size().expandedTo(video_->minimumSize()));
        if (video_->geometry() != wanted) video_->setGeometry(wanted);
    }

    VideoTile* video_;
};

}  // namespace

// `add_badge` puts its badge into the header of `tile_`, so `tile_` has to be declared before the
// badges: members are initialised in the order of their declaration.
TileFrame::TileFrame(media::Presenter& presenter, QWidget* parent)
    : QWidget(parent),
      presenter_(presenter),
      tile_(new kit::VideoTileFrame(tile_spec(false))),
      live_(add_badge("LIVE", kit::Tone::live)),
      reconnecting_(add_badge("RECONNECTING", kit::Tone::reconnecting)),
      ended_(add_badge("ENDED", kit::Tone::offline)) {
    kit::vbox(0, this)->addWidget(tile_);
    // Has to come before the filters and the first `refresh`, since `make_pages` is what sets
    // `video_` and `pages_`.
    tile_->video()->set_overlay(make_pages());
    for (QObject* watched : std::initializer_list<QObject*>{tile_->title_label(), tile_->video(), video_}) {
        watched->installEventFilter(this);
    }
    window_sync_.setSingleShot(true);
    window_sync_.callOnTimeout(this, &TileFrame::sync_window);
    refresh();
}

// Takes this tile's images off the Presenter, which would otherwise be left with them. The
// Presenter must therefore outlive the frame.
TileFrame::~TileFrame() {
    presenter_.set_overlays({});
}

kit::Badge* TileFrame::add_badge(const QString& text, kit::Tone tone) {
    auto* badge = new kit::Badge(text, tone, kit::BadgeSize::large);
    tile_->add_to_header(badge);
    return badge;
}

QWidget* TileFrame::make_pages() {
    auto* host = new QWidget(this);
    pages_ = new QStackedLayout(host);
    pages_->setContentsMargins({});

    auto* holder = new Holder(presenter_, host);
    video_ = holder->video();
    auto* ended = make_notice_page("This broadcast has ended.");
    connect(ended->set_action("Remove from view"), &kit::Button::clicked, this, &TileFrame::remove_requested);
    // `refresh` picks a page by these same constants, so each widget has to land on exactly that
    // index. The layout takes ownership of the pages for `host`.
    pages_->insertWidget(picture_page, holder);
    pages_->insertWidget(ended_page, ended);
    pages_->insertWidget(elsewhere_page, make_notice_page(kit::watching_elsewhere_text()));
    return host;
}

void TileFrame::set_info(const ViewEntry& entry) {
    // The new value is stored first and the old one compared, so `refresh` already reads the new
    // entry.
    if (std::exchange(entry_, entry) != entry) refresh();
}

void TileFrame::set_view(const TileView& view) {
    if (std::exchange(view_, view) != view) refresh();
}

// Connecting counts as waiting only when a side is given. Without one the tile shows LIVE and
// draws no waiting overlay.
bool TileFrame::is_waiting() const {
    return state() == ViewerState::reconnecting ||
           (state() == ViewerState::connecting && view_.side != ViewerSide::none);
}

void TileFrame::set_note_one_line(bool one_line) {
    tile_->banner()->set_one_line(one_line);
}

bool TileFrame::latency_shown() const {
    // `isHidden` reads the badge's own flag, so the answer does not depend on whether the window
    // is on the screen yet.
    return !live_->isHidden() && live_->shows_suffix();
}

// The spec goes first, because `fit_badges` measures with the title's font and the spec sets its
// size. The overlays go last, because their key holds the size and placement of the video, which
// the steps before may change. For the page, an end outranks watching elsewhere.
void TileFrame::refresh() {
    tile_->set_spec(tile_spec(view_.compact));
    refresh_title();
    refresh_badges();
    tile_->banner()->set_dense(view_.compact);
    tile_->set_note(is_ended() ? QString() : entry_.note);
    pages_->setCurrentIndex(is_ended()                          ? ended_page
                            : state() == ViewerState::elsewhere ? elsewhere_page
                                                                : picture_page);
    update_overlays();
}

void TileFrame::refresh_title() {
    tile_->set_title(entry_.title, entry_.channel_name);
    kit::Label* const title = tile_->title_label();
    title->set_colour(is_ended() ? colour::secondary : colour::text);
    // The tip names what a click would do; where no focus is offered, a click does nothing and the
    // tip gives the whole title instead.
    kit::set_plain_tool_tip(title, !offers_focus() ? entry_.title : view_.focused ? "Back to all" : "Expand");
    title->setCursor(offers_focus() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TileFrame::refresh_badges() {
    const bool is_reconnecting = state() == ViewerState::reconnecting;
    // Smaller in a small tile, so that the title keeps some room beside them.
    for (kit::Badge* badge : {live_, reconnecting_, ended_})
        badge->set_size(view_.compact ? kit::BadgeSize::regular : kit::BadgeSize::large);
    live_->setVisible(!is_ended() && !is_waiting());
    // A missing latency compares as not greater than the limit, so "— ms" is never marked as
    // worrying.
    live_->set_suffix(view_.show_latency ? latency_text(view_.latency_ms) : QString(),
                      view_.latency_ms > worrying_latency_ms);
    reconnecting_->set_text(is_reconnecting ? "RECONNECTING" : "CONNECTING");
    reconnecting_->setVisible(is_waiting());
    reconnecting_->set_progress(view_.spinner_degrees / 360);
    ended_->setVisible(is_ended());
    // Last, since the size, text and suffix set above all change how wide a badge is.
    fit_badges();
}

// The picture's card and the badge's tool tip say what a badge leaves out; a title cut to "…" says nothing.
void TileFrame::fit_badges() {
    const int needed = std::max(start_width(tile_->title_label(), entry_.title),
                                start_width(tile_->subtitle_label(), entry_.channel_name));
    // Each badge is measured as if it stood alone beside the title, hidden ones too, so that it
    // fits when it is shown. Say 70 is needed: if the whole badge leaves 50 and the one without
    // text 80, the latter is taken; if that leaves only 64, the icon is taken without a further
    // test.
    for (kit::Badge* badge : {live_, reconnecting_, ended_}) {
        auto fit = kit::BadgeFit::whole;
        for (const auto tighter : {kit::BadgeFit::without_text, kit::BadgeFit::icon}) {
            if (tile_->title_room(width(), badge->size_for(fit).width()) >= needed) break;
            fit = tighter;
        }
        badge->set_fit(fit);
    }
}

// The key holds what the images are drawn from, and equal keys skip the drawing. The waiting
// fields are filled in only while waiting, so that a change in them causes no drawing at other
// times.
void TileFrame::update_overlays() {
    OverlayKey key{.show_focus_button = offers_focus(),
                   .focused = view_.focused,
                   .video_size = video_->size(),
                   .placement = tile_->placement(video_)};
    if (is_waiting()) {
        // Reconnecting may come without a side; that is drawn as the broadcast's.
        key.side = view_.side == ViewerSide::viewer ? ViewerSide::viewer : ViewerSide::broadcast;
        key.first_picture = state() == ViewerState::connecting;
        // Rounded down to tenths of a second, 1234 to 1200, so that the age alone does not change
        // the key with every millisecond.
        key.age_ms = view_.last_live_age_ms.value_or(0) / 100 * 100;
        key.tiles_shown = view_.tiles_shown;
        key.spinner_degrees = view_.spinner_degrees;
    }
    if (std::exchange(drawn_, key) == key) return;
    const double ratio = video_->devicePixelRatio();
    presenter_.set_overlays(kit::tile_overlay_images(tile_, tile_overlays(key, ratio), video_, ratio));
}

bool TileFrame::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The focus button is part of the overlay images and no widget, so a click on it is known
        // by its place in the video.
        const bool on_hotspot =
            watched == video_ && focus_hotspot(video_->size()).contains(mouse->position().toPoint());
        if (mouse->button() == Qt::LeftButton && (on_hotspot || watched == tile_->title_label())) {
            if (offers_focus()) emit focus_requested();
            // The release is used up here even when no focus is offered; elsewhere on the video it
            // goes on as usual.
            return true;
        }
    } else if (type == QEvent::Resize && watched == video_) {
        update_overlays();
    } else if ((type == QEvent::Move || type == QEvent::Resize) && watched == tile_->video()) {
        schedule_window_sync();
    }
    return QWidget::eventFilter(watched, event);
}

void TileFrame::moveEvent(QMoveEvent*) {
    schedule_window_sync();
}

// The room for the title depends on the width, so the badges are fitted anew before the overlays
// are compared.
void TileFrame::resizeEvent(QResizeEvent*) {
    fit_badges();
    update_overlays();
    schedule_window_sync();
}

// The overlays are brought up to date even when there is no native window yet; the rest then waits
// for a later run. A child window's position counts from its native parent, which need not be the
// direct parent widget, hence the mapping. The window is touched only when it is out of place.
void TileFrame::sync_window() {
    update_overlays();
    QWindow* const window = video_->windowHandle();
    QWidget* const native_parent = video_->nativeParentWidget();
    if (!window || !native_parent) return;
    const QRect target(video_->mapTo(native_parent, QPoint()), video_->size());
    if (window->geometry() != target) window->setGeometry(target);
}

}  // namespace halvorune::desktop::watch
