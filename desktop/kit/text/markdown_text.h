// A block of Markdown that grows with its text up to a height, and scrolls beyond it. UI thread only.
#pragma once

#include <QScrollArea>

#include "desktop/kit/text/label.h"

namespace halvorune::desktop::kit {

class MarkdownText : public QScrollArea {
    Q_OBJECT

public:
    explicit MarkdownText(int max_height, QWidget* parent = nullptr);

    void set_markdown(const QString& source);
    QString markdown() const { return content_->full_text(); }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int content_height() const;

    int max_height_;
    Label* content_;
};

}  // namespace halvorune::desktop::kit
