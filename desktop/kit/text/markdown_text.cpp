#include "desktop/kit/text/markdown_text.h"

#include <algorithm>

#include "desktop/kit/layout/building.h"

namespace halvorune::desktop::kit {

MarkdownText::MarkdownText(int max_height, QWidget* parent)
    : QScrollArea(parent),
      max_height_(max_height),
      content_(named("markdown", new Label({}, {.type = {15},
                                                .colour = colour::secondary,
                                                .wrap = true,
                                                .alignment = Qt::AlignLeft | Qt::AlignTop}))) {
    setObjectName("markdown_text");
    setMaximumHeight(max_height);
    content_->setTextFormat(Qt::MarkdownText);
    content_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    scroll_vertically(this, content_);
}

void MarkdownText::set_markdown(const QString& source) {
    content_->set_text(source);
    setMinimumHeight(content_height());
}

QSize MarkdownText::sizeHint() const {
    return {QScrollArea::sizeHint().width(), content_height()};
}

void MarkdownText::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    setMinimumHeight(content_height());
}

int MarkdownText::content_height() const {
    const int width = viewport()->width() < 2 ? QScrollArea::sizeHint().width() : viewport()->width();
    return std::min(preferred_height(content_, std::max(width, 1)), max_height_);
}

}  // namespace halvorune::desktop::kit
