#include "desktop/kit/video/video_tile_frame.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <utility>

#include "desktop/kit/layout/building.h"
#include "desktop/kit/style/surface.h"

namespace halvorune::desktop::kit {

namespace {

constexpr int margin = 2;
constexpr int header_left = 16, header_right = 12, header_gap = 12;

int inner_width(int tile_width) {
    return std::max(tile_width - 2 * margin, 0);
}

int slot_height(const QWidget* widget, int width) {
    if (!widget || widget->isHidden()) return 0;
    return std::max(preferred_height(widget, width), widget->minimumHeight());
}

ARGB state_border(TileState state) {
    switch (state) {
        case TileState::live: return colour::cyan_border;
        case TileState::attention: return colour::amber;
        case TileState::idle: return colour::border;
        case TileState::normal: break;
    }
    return colour::line;
}

}  // namespace

VideoTileFrame::VideoTileFrame(const Spec& spec, QWidget* parent)
    : QFrame(parent),
      spec_(spec),
      column_(vbox(0, this, {margin, margin, margin, margin})),
      video_(
          new VideoFrame({.radius = 0, .border = colour::none, .border_width = 0, .chip_inset = 12}, this)) {
    setObjectName("video_tile_frame");
    column_->addWidget(video_);
    apply_spec();
}

VideoTileFrame::VideoTileFrame(QWidget* parent) : VideoTileFrame(Spec(), parent) {}

void VideoTileFrame::set_spec(const Spec& spec) {
    if (std::exchange(spec_, spec) != spec) apply_spec();
}

void VideoTileFrame::set_title(const QString& title, const QString& subtitle) {
    make_header();
    title_->set_text(title);
    subtitle_->set_text_or_hide(subtitle);
}

void VideoTileFrame::set_note(const QString& note) {
    if (banner_ || !note.isEmpty()) banner()->set_note(note);
}

NoteBanner* VideoTileFrame::banner() {
    if (banner_) return banner_;
    note_area_ = new QWidget(this);
    banner_ = new NoteBanner(note_area_);
    vbox(0, note_area_)->addWidget(banner_);
    banner_->hide();
    note_area_->hide();
    banner_->installEventFilter(this);
    column_->insertWidget(column_->indexOf(video_) - (above_ ? 1 : 0), note_area_);
    apply_note_spec();
    emit banner_made(banner_);
    return banner_;
}

void VideoTileFrame::add_to_header(QWidget* widget) {
    make_header();
    header_actions_->addWidget(widget);
}

void VideoTileFrame::set_above(QWidget* widget) {
    if (widget == above_) return;
    delete std::exchange(above_, widget).data();
    if (widget) column_->insertWidget(column_->indexOf(video_), widget);
}

void VideoTileFrame::set_footer(QWidget* widget) {
    if (widget == footer_) return;
    delete std::exchange(footer_, widget).data();
    if (widget) column_->addWidget(widget);
}

void VideoTileFrame::set_state(TileState state) {
    if (std::exchange(state_, state) != state) update();
}

void VideoTileFrame::set_selected(bool selected) {
    if (std::exchange(selected_, selected) != selected) update();
}

TilePlacement VideoTileFrame::placement(const QWidget* child) const {
    const QRect place = isAncestorOf(child) ? QRect(child->mapTo(this, QPoint()), child->size()) : QRect();
    return {place, size(), state_, selected_};
}

int VideoTileFrame::height_for(int width) const {
    if (!banner_) return height_with_note(width, 0);
    return height_with_note(
        width, preferred_height(banner_, std::max(inner_width(width) - 2 * spec_.note_margin, 0)));
}

int VideoTileFrame::one_line_height_for(int width) const {
    return height_with_note(width, banner_ ? banner_->one_line_height() : 0);
}

int VideoTileFrame::height_with_note(int width, int note_height) const {
    const int inner = inner_width(width);
    int above_video = slot_height(above_, inner);
    if (note_area_ && !note_area_->isHidden()) above_video += spec_.note_margin + note_height;
    const int chrome =
        2 * margin + (spec_.show_header ? spec_.header_height : 0) + slot_height(footer_, inner);
    if (!spec_.own_height_for_width) return chrome + above_video + video_height(inner);
    // The note takes its room from the video, so that the tile keeps its height.
    return chrome + std::max(video_height(inner), above_video + video_->minimumSizeHint().height());
}

int VideoTileFrame::title_room(int width, int actions_width) const {
    const int actions = actions_width > 0 ? header_gap + actions_width : 0;
    return std::max(inner_width(width) - header_left - header_right - actions, 0);
}

bool VideoTileFrame::hasHeightForWidth() const {
    return spec_.own_height_for_width || QFrame::hasHeightForWidth();
}

int VideoTileFrame::heightForWidth(int width) const {
    return spec_.own_height_for_width ? height_for(width) : QFrame::heightForWidth(width);
}

bool VideoTileFrame::eventFilter(QObject* watched, QEvent* event) {
    if (banner_ && watched == banner_ &&
        (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
        note_area_->setHidden(banner_->isHidden());
    return false;
}

void VideoTileFrame::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    round_mask(this, corner_radius);
    if (spec_.fixed_video_height) video_->setFixedHeight(video_height(inner_width(width())));
}

void VideoTileFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint_tile_frame(this, &painter);
}

void VideoTileFrame::make_header() {
    if (header_) return;
    header_ = named("tile_header", new QWidget(this));
    title_ = new Label({}, {.type = spec_.title_type, .elide = true}, header_);
    subtitle_ = new Label({}, {.type = {13}, .colour = colour::secondary, .elide = true}, header_);
    header_actions_ = hbox(8);
    auto* titles = vbox(2);
    titles->addStretch();
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    titles->addStretch();
    auto* row = hbox(header_gap, header_, {header_left, 0, header_right, 0});
    row->addLayout(titles, 1);
    row->addLayout(header_actions_);
    header_->setFixedHeight(spec_.header_height);
    header_->setVisible(spec_.show_header);
    column_->insertWidget(0, header_);
}

void VideoTileFrame::apply_spec() {
    if (spec_.show_header) make_header();
    if (header_) {
        header_->setFixedHeight(spec_.header_height);
        header_->setVisible(spec_.show_header);
        title_->set_type(spec_.title_type);
    }
    if (banner_) apply_note_spec();

    if (spacer_) column_->removeItem(spacer_);
    delete std::exchange(spacer_, nullptr);
    video_->set_keep_aspect(!spec_.own_height_for_width);
    column_->setStretchFactor(video_, spec_.fixed_video_height ? 0 : 1);
    if (spec_.fixed_video_height) {
        spacer_ = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
        column_->insertSpacerItem(column_->indexOf(video_), spacer_);
        video_->setFixedHeight(video_height(inner_width(width())));
    } else {
        video_->setMinimumHeight(0);
        video_->setMaximumHeight(QWIDGETSIZE_MAX);
    }
}

void VideoTileFrame::apply_note_spec() {
    banner_->set_compact(spec_.compact_note);
    note_area_->layout()->setContentsMargins(spec_.note_margin, 0, spec_.note_margin, spec_.note_margin);
}

void paint_tile_frame(const VideoTileFrame* tile, QPainter* painter) {
    const bool idle = tile->state() == TileState::idle;
    paint_surface(painter, tile->rect(), VideoTileFrame::corner_radius, idle ? colour::rail : colour::surface,
                  tile->is_selected() ? colour::cyan : state_border(tile->state()), tile->border_width(),
                  idle && !tile->is_selected());
}

}  // namespace halvorune::desktop::kit
