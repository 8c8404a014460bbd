#include "desktop/kit/layout/boxes.h"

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
    : QWidget(parent), grid_(new QGridLayout(this)), columns_(std::max(columns, 1)) {
    grid_->setSpacing(gap);
    grid_->setContentsMargins({});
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

void Grid::reflow() {
    std::erase(widgets_, nullptr);
    for (QWidget* widget : widgets_) grid_->removeWidget(widget);
    for (int column = 0; column < std::max(columns_, grid_->columnCount()); ++column) {
        grid_->setColumnStretch(column, column < columns_ ? 1 : 0);
    }
    for (int i = 0; i < std::ssize(widgets_); ++i)
        grid_->addWidget(widgets_[i], i / columns_, i % columns_, Qt::AlignTop);
}

QHBoxLayout* row_layout(QWidget* widget) {
    return qobject_cast<QHBoxLayout*>(widget->layout());
}

}  // namespace halvorune::desktop::kit
