#include "desktop/kit/video/video_frame.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

#include "desktop/kit/layout/building.h"
#include "desktop/kit/style/fonts.h"
#include "desktop/kit/style/surface.h"
#include "desktop/kit/text/format.h"

namespace halvorune::desktop::kit {

namespace {

constexpr QSize least_size{160, 90};
constexpr double problem_border_width = 2.0;

// `inner` is the frame inside its border; the corners keep `inset` from its edges, the centre does not.
QPoint chip_position(QSize chip, Corner corner, const QRect& inner, int inset) {
    const QSize spare = inner.size() - chip;
    const QPoint far(spare.width() - inset, spare.height() - inset);
    switch (corner) {
        case Corner::top_left: return inner.topLeft() + QPoint(inset, inset);
        case Corner::top_right: return inner.topLeft() + QPoint(far.x(), inset);
        case Corner::bottom_left: return inner.topLeft() + QPoint(inset, far.y());
        case Corner::bottom_right: return inner.topLeft() + far;
        case Corner::centre: return inner.topLeft() + QPoint(spare.width() / 2, spare.height() / 2);
    }
    return {};
}

QRect inset(const QRect& rect, int by) {
    return rect.adjusted(by, by, -by, -by);
}

// Only a native window can lie above another. Nor can it let the picture through: what shows through a
// see-through fill is whatever was last drawn in its place in the window's backing store, often a text of
// the screen before. So the chip starts from the frame's own dark face.
void lift_above_video(QWidget* chip) {
    chip->setAttribute(Qt::WA_NativeWindow);
    if (chip->autoFillBackground()) return;
    QPalette palette = chip->palette();
    palette.setColor(QPalette::Window, to_qcolor(colour::ink));
    chip->setPalette(palette);
    chip->setAutoFillBackground(true);
}

}  // namespace

int video_height(int width) {
    return static_cast<int>(std::lround(width * 9.0 / 16));
}

VideoFrame::VideoFrame(const Spec& spec, QWidget* parent) : QWidget(parent), spec_(spec) {
    setObjectName("video_frame");
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

VideoFrame::VideoFrame(QWidget* parent) : VideoFrame(Spec(), parent) {}

void VideoFrame::set_overlay(QWidget* overlay) {
    if (overlay_ && overlay_ != overlay) {
        overlay_->hide();
        overlay_->deleteLater();
    }
    overlay_ = overlay;
    if (overlay) {
        if (overlay->parentWidget() != this) overlay->setParent(this);
        overlay->lower();
    }
    updateGeometry();
    place();
    if (overlay) overlay->setVisible(problem_.isEmpty());
}

Badge* VideoFrame::set_chip(const QString& text, Corner corner, BadgeSize size) {
    if (!own_chip_) {
        own_chip_ = named("video_chip", new Badge(text, Tone::overlay, size));
        add_chip(own_chip_, corner);
        return own_chip_;
    }
    Chip& chip = *std::ranges::find_if(chips_, [this](const Chip& held) { return held.widget == own_chip_; });
    const QSize size_before = own_chip_->size();
    own_chip_->set_text(text);
    own_chip_->set_size(size);
    if (std::exchange(chip.corner, corner) != corner || own_chip_->size() != size_before) place();
    return own_chip_;
}

QWidget* VideoFrame::add_chip(QWidget* chip, Corner corner) {
    chip->setParent(this);
    chips_.push_back({chip, corner});
    place();
    chip->show();
    return chip;
}

void VideoFrame::set_frame(ARGB colour, double width) {
    if (colour == spec_.border && width == spec_.border_width) return;
    spec_.border = colour;
    spec_.border_width = width;
    place();
    update();
}

void VideoFrame::set_keep_aspect(bool keep_aspect) {
    if (std::exchange(spec_.keep_aspect, keep_aspect) != keep_aspect) updateGeometry();
}

void VideoFrame::set_problem(const QString& whole) {
    const QString text = wrappable_text(whole);
    if (std::exchange(problem_, text) == text) return;
    setAccessibleDescription(text);
    place();
    if (overlay_) overlay_->setVisible(text.isEmpty());
    update();
}

QSize VideoFrame::minimumSizeHint() const {
    if (!overlay_ || overlay_->isHidden()) return least_size;
    return least_size.expandedTo(overlay_->minimumSizeHint()).expandedTo(overlay_->minimumSize());
}

bool VideoFrame::event(QEvent* event) {
    // A layout request means that a chip or the overlay wants another size.
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) place();
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::event(event);
}

void VideoFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint_surface(&painter, rect(), spec_.radius, colour::ink,
                  problem_.isEmpty() ? spec_.border : colour::red_border, border_width());
    painter.setFont(kit::font({14, 600}));
    painter.setPen(to_qcolor(colour::error));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, problem_);
}

double VideoFrame::border_width() const {
    return problem_.isEmpty() ? spec_.border_width : problem_border_width;
}

void VideoFrame::place() {
    const QRect inner = inset(rect(), static_cast<int>(std::ceil(border_width())));
    if (overlay_) overlay_->setGeometry(inner);
    for (const auto& [chip, corner] : chips_) {
        if (!chip) continue;
        if (overlay_ && overlay_->testAttribute(Qt::WA_NativeWindow)) lift_above_video(chip);
        const QSize size = chip->sizeHint().boundedTo(inner.size());
        chip->setGeometry(QRect(chip_position(size, corner, inner, spec_.chip_inset), size));
        chip->raise();
    }
}

}  // namespace halvorune::desktop::kit
