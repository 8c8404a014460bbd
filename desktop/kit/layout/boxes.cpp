#include "desktop/kit/layout/boxes.h"

#include <QEvent>
#include <QGridLayout>

#include <algorithm>
#include <memory>
#include <utility>

#include "desktop/kit/layout/building.h"
#include "desktop/kit/text/label.h"

namespace halvorune::desktop::kit {

Box::Box(QBoxLayout* box, QWidget* parent) : QWidget(parent), box_(box) {
    setLayout(box);
}

void Box::clear() {
    while (const std::unique_ptr<QLayoutItem> item{box_->takeAt(0)}) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
    }
}

Stack::Stack(int gap, QWidget* parent) : Box(vbox(gap), parent) {}

Row::Row(int gap, QWidget* parent) : Box(hbox(gap), parent) {}

Section::Section(const QString& title, int gap, QWidget* parent)
    : Section(new SectionLabel(title), gap, parent) {}

Section::Section(QWidget* heading, int gap, QWidget* parent) : Stack(gap, parent), heading_(add(heading)) {}

QString Section::title() const {
    const auto* label = qobject_cast<const Label*>(heading_);
    return label ? label->full_text() : QString();
}

Grid::Grid(int columns, int gap, QWidget* parent)
    : QWidget(parent), grid_(new QGridLayout(this)), columns_(std::max(columns, 1)), shown_(columns_) {
    grid_->setSpacing(gap);
    grid_->setContentsMargins({});
    for (int column = 0; column < shown_; ++column) grid_->setColumnStretch(column, 1);
}

void Grid::append(QWidget* widget) {
    const int place = static_cast<int>(std::ssize(widgets_));
    widgets_.emplace_back(widget);
    grid_->addWidget(widget, place / shown_, place % shown_, Qt::AlignTop);
}

void Grid::remove(QWidget* widget) {
    grid_->removeWidget(widget);
    std::erase(widgets_, widget);
    reflow();
}

void Grid::set_columns(int columns) {
    columns = std::max(columns, 1);
    if (std::exchange(columns_, columns) != columns) reflow();
}

QSize Grid::minimumSizeHint() const {
    return {widest_least_width(), QWidget::minimumSizeHint().height()};
}

// Fewer columns make more rows, whatever the widgets are.
bool Grid::hasHeightForWidth() const {
    return true;
}

int Grid::heightForWidth(int width) const {
    const int columns = columns_for(width);
    const int cell_width = std::max((width - (columns - 1) * grid_->horizontalSpacing()) / columns, 0);
    int height = 0;
    int row_height = 0;
    int in_row = 0;
    // A hidden widget keeps its cell, as in `reflow`.
    for (const QWidget* widget : widgets_) {
        if (!widget) continue;
        if (!widget->isHidden()) row_height = std::max(row_height, preferred_height(widget, cell_width));
        if (++in_row < columns) continue;
        height += (height > 0 ? grid_->verticalSpacing() : 0) + row_height;
        row_height = in_row = 0;
    }
    if (in_row > 0) height += (height > 0 ? grid_->verticalSpacing() : 0) + row_height;
    return height;
}

bool Grid::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if ((event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) && fit()) reflow();
    return handled;
}

int Grid::widest_least_width() const {
    int widest = 0;
    for (const QWidget* widget : widgets_) {
        if (widget && !widget->isHidden())
            widest = std::max({widest, widget->minimumSizeHint().width(), widget->minimumWidth()});
    }
    return widest;
}

int Grid::columns_for(int width) const {
    const int widest = widest_least_width();
    int columns = columns_;
    while (columns > 1 && columns * widest + (columns - 1) * grid_->horizontalSpacing() > width)
        columns = (columns + 1) / 2;
    return columns;
}

bool Grid::fit() {
    const int widest = widest_least_width();
    const int columns = columns_for(width());
    // With every column as wide as the widest least width, equal stretches make equal columns.
    for (int column = 0; column < columns; ++column) {
        if (grid_->columnMinimumWidth(column) != widest) grid_->setColumnMinimumWidth(column, widest);
    }
    return std::exchange(shown_, columns) != columns;
}

void Grid::reflow() {
    std::erase(widgets_, nullptr);
    fit();
    for (QWidget* widget : widgets_) grid_->removeWidget(widget);
    for (int column = 0; column < std::max(columns_, grid_->columnCount()); ++column) {
        grid_->setColumnStretch(column, column < shown_ ? 1 : 0);
        if (column >= shown_) grid_->setColumnMinimumWidth(column, 0);
    }
    for (int i = 0; i < std::ssize(widgets_); ++i)
        grid_->addWidget(widgets_[i], i / shown_, i % shown_, Qt::AlignTop);
}

QHBoxLayout* row_layout(QWidget* widget) {
    return qobject_cast<QHBoxLayout*>(widget->layout());
}

}  // namespace halvorune::desktop::kit
