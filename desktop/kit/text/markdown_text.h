// A block of Markdown that grows with its text up to a height, and scrolls beyond it. The text may come from
// outside, so it shows no picture and loads nothing that it refers to: an image stands as its description,
// and HTML as the text that it is. UI thread only.
#pragma once

#include <QScrollArea>

#include "desktop/kit/text/label.h"

namespace halvorune::desktop::kit {

class MarkdownText : public QScrollArea {
    Q_OBJECT

public:
    explicit MarkdownText(int max_height, QWidget* parent = nullptr);

    void set_markdown(const QString& source);
    const QString& markdown() const { return markdown_; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int content_height() const;

    int max_height_;
    Label* content_;
    QString markdown_;
};

}  // namespace halvorune::desktop::kit
