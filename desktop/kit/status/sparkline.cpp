#include "desktop/kit/status/sparkline.h"

#include <QPainter>

#include <algorithm>
#include <limits>
#include <utility>

namespace halvorune::desktop::kit {

Sparkline::Sparkline(const SparkStyle& style, QWidget* parent) : QWidget(parent), style_(style) {
    setFixedSize(style.size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

Sparkline::Sparkline(QWidget* parent) : Sparkline(SparkStyle(), parent) {}

void Sparkline::set_values(Series values) {
    if (values == values_) return;
    values_ = std::move(values);
    update();
}

void Sparkline::set_colour(ARGB colour) {
    if (std::exchange(style_.colour, colour) != colour) update();
}

QPainterPath Sparkline::path() const {
    constexpr int margin = 2;
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (const std::optional<double>& value : values_) {
        low = std::min(low, value.value_or(low));
        high = std::max(high, value.value_or(high));
    }
    const double middle = (low + high) / 2;
    const double pixels_per_unit = (height() - 2 * margin) / std::max(high - low, style_.min_span);
    const double step = width() / std::max(static_cast<double>(values_.size()) - 1, 1.0);

    QPainterPath line;
    for (int i = 0; i < std::ssize(values_); ++i) {
        if (!values_[i]) continue;
        const QPointF point(i * step, height() / 2.0 - (*values_[i] - middle) * pixels_per_unit);
        if (i > 0 && values_[i - 1]) {
            line.lineTo(point);
        } else {
            line.moveTo(point);
        }
    }
    return line;
}

void Sparkline::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.strokePath(path(), QPen(to_qcolor(style_.colour), style_.line_width, Qt::SolidLine, Qt::RoundCap,
                                    Qt::RoundJoin));
}

}  // namespace halvorune::desktop::kit
