#include "desktop/kit/table/table_row.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <utility>

#include "desktop/kit/style/surface.h"
#include "desktop/kit/table/cell_layout.h"
#include "desktop/kit/text/label.h"

namespace halvorune::desktop::kit {

TableRow::TableRow(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_Hover);
    setProperty("table_row", true);
}

QSize TableRow::sizeHint() const {
    return QWidget::sizeHint().expandedTo({0, least_height_});
}

QSize TableRow::minimumSizeHint() const {
    return QWidget::minimumSizeHint().expandedTo({0, least_height_});
}

int TableRow::heightForWidth(int width) const {
    return std::max(QWidget::heightForWidth(width), least_height_);
}

void TableRow::paintEvent(QPaintEvent*) {
    constexpr int radius = 11;
    QPainter painter(this);
    if (selected_ || (!dimmed_ && (underMouse() || (activate_ && hasFocus())))) {
        // The top corners lie outside the row, so only the bottom ones are round.
        paint_surface(&painter, rect().adjusted(0, -radius, 0, 0), last_ ? radius : 0,
                      selected_ ? colour::cyan_fill : colour::raised);
    }
    if (selected_) painter.fillRect(0, 0, 3, height(), to_qcolor(colour::cyan));
    if (!last_) painter.fillRect(0, height() - 1, width(), 1, to_qcolor(colour::raised));
    if (const auto* cells = qobject_cast<CellLayout*>(layout())) cells->paint_placeholders(painter);
    // The hover fill alone is too faint to follow from row to row.
    if (activate_ && keyboard_focus_ && hasFocus())
        paint_focus_ring(&painter, rect().adjusted(1, 1, -1, -1), 8);
}

void TableRow::focusInEvent(QFocusEvent* event) {
    keyboard_focus_ = is_keyboard_focus(event->reason());
    QWidget::focusInEvent(event);
}

void TableRow::mousePressEvent(QMouseEvent* event) {
    if (std::exchange(keyboard_focus_, false)) update();
    QWidget::mousePressEvent(event);
}

void TableRow::mouseReleaseEvent(QMouseEvent* event) {
    if (activate_ && event->button() == Qt::LeftButton && rect().contains(event->pos())) return activate();
    QWidget::mouseReleaseEvent(event);
}

void TableRow::keyPressEvent(QKeyEvent* event) {
    if (activate_ && is_activation_key(*event)) return activate();
    QWidget::keyPressEvent(event);
}

void TableRow::set_least_height(int height) {
    least_height_ = height;
    updateGeometry();
}

void TableRow::set_look(bool selected, bool dimmed) {
    if (selected == selected_ && dimmed == dimmed_) return;
    if (dimmed != dimmed_) dim_labels(dimmed);
    selected_ = selected;
    dimmed_ = dimmed;
    update();
}

void TableRow::set_last(bool last) {
    if (std::exchange(last_, last) != last) update();
}

void TableRow::set_activation(std::function<void()> activate) {
    activate_ = std::move(activate);
    setCursor(activate_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(activate_ ? Qt::StrongFocus : Qt::NoFocus);
}

void TableRow::activate() const {
    const std::function<void()> run = activate_;  // It may replace itself.
    run();
}

void TableRow::dim_labels(bool dimmed) {
    constexpr char own_colour[] = "undimmed_colour";
    for (Label* label : findChildren<Label*>()) {
        if (dimmed) {
            label->setProperty(own_colour, label->colour());
            label->set_colour(colour::muted);
        } else if (const QVariant own = label->property(own_colour); own.isValid()) {
            label->set_colour(own.toUInt());
        }
    }
}

bool is_activation_key(const QKeyEvent& event) {
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter || event.key() == Qt::Key_Space;
}

}  // namespace halvorune::desktop::kit
