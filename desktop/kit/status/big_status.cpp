#include "desktop/kit/status/big_status.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

#include "desktop/kit/layout/building.h"
#include "desktop/kit/style/fluid_size.h"

namespace halvorune::desktop::kit {

namespace {

constexpr FluidSize word_fluid_px{96, 10.5, 210};
constexpr FluidSize timer_gap{16, 2.0, 40};
constexpr double timer_share = 0.62;

}  // namespace

std::optional<GlyphMetrics> glyph_metrics(Icon kind) {
    switch (kind) {
        case Icon::dot: return GlyphMetrics{0.427, 0, 0.09, 0.392, 0.072};
        case Icon::ring: return GlyphMetrics{0.441, 0.042, 0.081, 0.387, 0.055};
        case Icon::triangle: return GlyphMetrics{0.58, 0, 0.205, 0.506, 0.064};
        default: return std::nullopt;
    }
}

StatusGlyph::StatusGlyph(QWidget* parent) : QWidget(parent) {
    setObjectName("status_glyph");
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    hide();
}

void StatusGlyph::set_kind(Icon kind, ARGB colour) {
    kind_ = glyph_metrics(kind) ? kind : Icon::none;
    colour_ = colour;
    setVisible(kind_ != Icon::none);
    update();
}

void StatusGlyph::set_colour(ARGB colour) {
    if (std::exchange(colour_, colour) != colour) update();
}

void StatusGlyph::fit(const QFont& word_font, int height, QChar first) {
    const std::optional<GlyphMetrics> glyph = glyph_metrics(kind_);
    if (!glyph) return;
    const QFontMetricsF word(word_font);
    const double px = word_font.pixelSize();
    const double capitals_centre = (word.ascent() - word.descent() + height - word.capHeight()) / 2;
    const double side = glyph->size * px;
    box_ = QRectF(glyph->left * px, glyph->drop * px + capitals_centre - side / 2, side, side);
    stroke_ = glyph->stroke * px;
    const double bearing = first.isNull() ? 0 : std::max(word.leftBearing(first), 0.0);
    setFixedSize(static_cast<int>(std::lround(box_.right() + glyph->trailing * px - bearing)), height);
    update();
}

void StatusGlyph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(to_qcolor(colour_));
    if (kind_ == Icon::dot) {
        painter.drawEllipse(box_);
    } else if (kind_ == Icon::triangle) {
        painter.drawPolygon(
            QPolygonF({{box_.center().x(), box_.top()}, box_.bottomRight(), box_.bottomLeft()}));
    } else if (kind_ == Icon::ring) {
        const double radius = (box_.width() - stroke_) / 2;
        painter.setPen(QPen(to_qcolor(colour_), stroke_));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(box_.center(), radius, radius);
    }
}

BigStatus::BigStatus(QWidget* parent)
    : QWidget(parent),
      glyph_(new StatusGlyph(this)),
      word_(named("status_word", new Label({}, {.type = {.px = 96, .weight = 700, .tabular = true}}, this))),
      timer_(named("status_timer",
                   new Label({},
                             {.type = {.px = 60, .weight = 600, .letter_spacing = -0.02, .tabular = true},
                              .alignment = Qt::AlignRight | Qt::AlignVCenter},
                             this))) {
    setObjectName("big_status");
    word_->set_line_height(0.95);
    timer_->set_line_height(1.0);
    timer_->hide();
    auto* status = hbox(0);
    status->addWidget(glyph_, 0, Qt::AlignVCenter);
    status->addWidget(word_, 0, Qt::AlignVCenter);
    auto* row = hbox(0, this);
    row->addLayout(status);
    row->addStretch(1);
    row->addWidget(timer_, 0, Qt::AlignVCenter);
    fit(1920);
}

void BigStatus::set_status(const QString& word, Icon glyph) {
    if (word == word_->full_text() && glyph == glyph_->kind()) return;
    word_->set_text(word);
    glyph_->set_kind(glyph, word_->colour());
    fit_glyph();
}

void BigStatus::set_colours(ARGB word, ARGB timer) {
    word_->set_colour(word);
    glyph_->set_colour(word);
    timer_->set_colour(timer);
}

void BigStatus::fit(int width) {
    set_word_px(word_fluid_px.at(width));
    layout()->setSpacing(timer_gap.at(width));
}

void BigStatus::set_word_px(int px) {
    word_->set_pixel_size(px);
    timer_->set_pixel_size(static_cast<int>(std::lround(timer_share * px)));
    fit_glyph();
}

void BigStatus::fit_glyph() {
    glyph_->fit(word_->font(), word_->height(), word().isEmpty() ? QChar() : word().front());
}

}  // namespace halvorune::desktop::kit
