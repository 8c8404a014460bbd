#include "desktop/kit/status/indicators.h"

#include <QPainter>

#include <algorithm>

#include "desktop/kit/layout/building.h"
#include "desktop/kit/style/surface.h"

namespace halvorune::desktop::kit {

namespace {

constexpr QMargins chip_text_margins{28, 0, 12, 0};

struct CheckLook {
    const char* prefix;
    ARGB colour;
};

CheckLook check_look(CheckState state) {
    switch (state) {
        case CheckState::ok: return {"✓ ", colour::secondary};
        case CheckState::warning: return {"▲ ", colour::amber_text};
        case CheckState::failed: return {"✕ ", colour::error};
        case CheckState::pending: break;
    }
    return {"", colour::secondary};
}

}  // namespace

StatusChip::StatusChip(const QString& text, ARGB dot_colour, QWidget* parent) : QWidget(parent) {
    setFont(kit::font({13}));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    set_status(text, dot_colour);
}

void StatusChip::set_status(const QString& text, ARGB dot_colour) {
    if (text == text_ && dot_colour == dot_colour_) return;
    text_ = text;
    dot_colour_ = dot_colour;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QSize StatusChip::sizeHint() const {
    return QSize(fontMetrics().horizontalAdvance(text_), 28).grownBy(chip_text_margins);
}

void StatusChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint_surface(&painter, rect(), height() / 2.0, colour::rail, colour::line);
    paint_icon(&painter, Icon::dot, QRectF(12, height() / 2.0 - 4, 8, 8), to_qcolor(dot_colour_));
    painter.setPen(to_qcolor(colour::caption));
    painter.drawText(rect() - chip_text_margins, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, text_);
}

SignalBars::SignalBars(QWidget* parent) : QWidget(parent) {
    setFixedSize(SignalBars::sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SignalBars::set_level(int bars, ARGB colour) {
    bars = std::clamp(bars, 0, 4);
    if (bars == level_ && colour == colour_) return;
    level_ = bars;
    colour_ = colour;
    update();
}

void SignalBars::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.scale(width() / 20.0, height() / 16.0);
    paint_signal_bars(&painter, level_, to_qcolor(colour_));
}

CheckLine::CheckLine(QWidget* parent) : QWidget(parent), row_(hbox(12, this)) {
    setObjectName("check_line");
    row_->addStretch(1);
}

void CheckLine::set_checks(const std::vector<Check>& checks) {
    if (checks == checks_) return;
    checks_ = checks;
    for (; labels_.size() > checks.size(); labels_.pop_back()) delete labels_.back();
    while (labels_.size() < checks.size()) {
        auto* label = new Label({}, this);
        row_->insertWidget(static_cast<int>(labels_.size()), label);
        labels_.push_back(label);
    }
    for (std::size_t i = 0; i < checks.size(); ++i) {
        const CheckLook look = check_look(checks[i].state);
        labels_[i]->set_text(look.prefix + checks[i].text);
        labels_[i]->set_colour(look.colour);
    }
}

}  // namespace halvorune::desktop::kit
