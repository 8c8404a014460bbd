#include "desktop/kit/text/markdown_text.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <vector>

#include "desktop/kit/layout/building.h"

namespace halvorune::desktop::kit {
namespace {

// Whatever its text refers to, a lookup finds nothing: no file, share or pipe is ever opened.
class SealedDocument final : public QTextDocument {
protected:
    QVariant loadResource(int /*type*/, const QUrl& /*name*/) override { return {}; }
};

// The images, last first, so that replacing one leaves the positions of the others as they are.
std::vector<QTextFragment> images_in(const QTextDocument& document) {
    std::vector<QTextFragment> images;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto part = block.begin(); !part.atEnd(); ++part) {
            if (part.fragment().charFormat().isImageFormat()) images.push_back(part.fragment());
        }
    }
    std::ranges::reverse(images);
    return images;
}

// As HTML that refers to nothing.
QString sealed_html(const QString& markdown, const QFont& font) {
    SealedDocument document;
    document.setDefaultFont(font);
    document.setMarkdown(markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                                   QTextDocument::MarkdownNoHTML));
    QTextCursor cursor(&document);
    for (const QTextFragment& image : images_in(document)) {
        cursor.setPosition(image.position());
        cursor.setPosition(image.position() + image.length(), QTextCursor::KeepAnchor);
        cursor.insertText(image.charFormat().stringProperty(QTextFormat::ImageAltText), QTextCharFormat());
    }
    return document.toHtml();
}

}  // namespace

MarkdownText::MarkdownText(int max_height, QWidget* parent)
    : QScrollArea(parent),
      max_height_(max_height),
      content_(named("markdown", new Label({}, {.type = {15},
                                                .colour = colour::secondary,
                                                .wrap = true,
                                                .alignment = Qt::AlignLeft | Qt::AlignTop}))) {
    setObjectName("markdown_text");
    setMaximumHeight(max_height);
    content_->setTextFormat(Qt::RichText);
    content_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    scroll_vertically(this, content_);
}

void MarkdownText::set_markdown(const QString& source) {
    markdown_ = source;
    content_->set_text(sealed_html(source, content_->font()));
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
