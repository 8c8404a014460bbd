#include "desktop/kit/video/video_notice.h"

#include <QPainter>

#include <algorithm>
#include <utility>

#include "desktop/kit/icons/icons.h"
#include "desktop/kit/style/fonts.h"
#include "desktop/kit/style/surface.h"

namespace halvorune::desktop::kit {

namespace {

constexpr QMargins padding{20, 12, 20, 12};
constexpr int line_gap = 6;
constexpr int icon_size = 22;
constexpr int icon_gap = 10;

struct Line {
    QString text;
    QFont font;
    ARGB colour;
    bool has_icon;
    int top;

    int text_left() const { return has_icon ? icon_size + icon_gap : 0; }
    int width() const { return text_left() + QFontMetrics(font).horizontalAdvance(text); }
    int height() const { return std::max(QFontMetrics(font).height(), has_icon ? icon_size : 0); }
    int bottom() const { return top + height(); }
};

std::vector<Line> lay_out(const QStringList& texts, bool warning, int width_limit) {
    std::vector<Line> lines;
    for (const QString& text : texts) {
        if (lines.empty()) {
            lines.push_back({text, warning ? font({22, 700}) : font({14, 600}), colour::text, warning, 0});
        } else {
            lines.push_back({text, font({13}), warning ? colour::amber_text : colour::secondary, false,
                             lines.back().bottom() + line_gap});
        }
        Line& line = lines.back();
        const int room = width_limit - padding.left() - padding.right() - line.text_left();
        if (line.width() - line.text_left() > room)
            line.text = QFontMetrics(line.font).elidedText(line.text, Qt::ElideRight, std::max(room, 0));
    }
    return lines;
}

}  // namespace

VideoNotice::VideoNotice(bool warning, QWidget* parent) : QWidget(parent), warning_(warning) {
    setObjectName("video_notice");
    setAttribute(Qt::WA_TranslucentBackground);
}

void VideoNotice::set_lines(const QStringList& lines) {
    QStringList kept = lines;
    kept.removeAll(QString());
    if (std::exchange(lines_, kept) == kept) return;
    updateGeometry();
    update();
}

void VideoNotice::set_width_limit(int width) {
    if (std::exchange(width_limit_, width) == width) return;
    updateGeometry();
    update();
}

QSize VideoNotice::sizeHint() const {
    QSize content(0, 0);
    for (const Line& line : lay_out(lines_, warning_, width_limit_))
        content = content.expandedTo({line.width(), line.bottom()});
    return content.grownBy(padding);
}

void VideoNotice::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint_surface(&painter, rect(), 10, with_alpha(colour::ink, 0xC7));
    for (const Line& line : lay_out(lines_, warning_, width_limit_)) {
        const QRect box((width() - line.width()) / 2, padding.top() + line.top, line.width() + 1,
                        line.height());
        if (line.has_icon)
            paint_icon(&painter, Icon::progress, QRect(box.left(), box.top(), icon_size, box.height()),
                       to_qcolor(colour::amber), 0.25);
        painter.setFont(line.font);
        painter.setPen(to_qcolor(line.colour));
        painter.drawText(box.adjusted(line.text_left(), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         line.text);
    }
}

}  // namespace halvorune::desktop::kit
