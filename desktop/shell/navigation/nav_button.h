// One entry of the sidebar: a screen's icon, its title and perhaps a badge. UI thread only.
#pragma once

#include <QAbstractButton>
#include <QPainterPath>

#include <optional>

#include "desktop/kit/status/badge.h"

namespace halvorune::desktop::shell {

class NavButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit NavButton(const QString& key, QWidget* parent = nullptr);

    // An empty text hides the badge.
    void set_badge(const QString& text, kit::Tone tone);

    QSize sizeHint() const override;

protected:
    // A click only asks for the screen; the highlight moves once that is shown.
    void nextCheckState() override {}
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void paint_title(QPainter& painter) const;

    std::optional<QPainterPath> icon_;
    kit::Badge* badge_;
    bool focus_visible_ = false;
};

}  // namespace halvorune::desktop::shell
