// Texts that give a page its structure. UI thread only.
#pragma once

#include <QWidget>

#include "desktop/kit/text/label.h"

class QHBoxLayout;

namespace halvorune::desktop::kit {

// A page's heading and subtitle, with its actions at the right.
class PageHeader : public QWidget {
    Q_OBJECT

public:
    PageHeader(const QString& title, const QString& subtitle, QWidget* parent = nullptr);

    void add_action(QWidget* widget);
    void set_title(const QString& text) { heading_->set_text(text); }
    void set_subtitle(const QString& text) { subtitle_->set_text_or_hide(text); }

private:
    Label* heading_;
    Label* subtitle_;
    QHBoxLayout* actions_;
};

// "STEP 2" and a title on one baseline.
class StepHeader : public QWidget {
    Q_OBJECT

public:
    StepHeader(int step, const QString& title, QWidget* parent = nullptr);

    void set_title(const QString& text) { title_->set_text(text); }

private:
    Label* title_;
};

// A horizontal rule with a caption in the middle.
class LabelledRule : public QWidget {
    Q_OBJECT

public:
    explicit LabelledRule(const QString& text, QWidget* parent = nullptr);

    QString text() const { return caption_->full_text(); }

private:
    Label* caption_;
};

}  // namespace halvorune::desktop::kit
