// Painted backgrounds: the card that holds a column of widgets, and the window's own. UI thread only.
#pragma once

#include <QBoxLayout>
#include <QFrame>

#include "desktop/kit/style/colours.h"

namespace halvorune::desktop::kit {

enum class PanelKind : std::uint8_t {
    card = 0,
    spacious = 1,
    inset = 2,
    outlined = 3,
    rail = 4,
    feature = 5,
    plain = 6
};

class Panel : public QFrame {
    Q_OBJECT

public:
    explicit Panel(PanelKind kind = PanelKind::card, QWidget* parent = nullptr);

    template <typename Widget>
    Widget* add(Widget* widget, int stretch = 0, Qt::Alignment alignment = {}) {
        box_->addWidget(widget, stretch, alignment);
        return widget;
    }
    void add_stretch(int stretch = 1) { box_->addStretch(stretch); }
    void set_gap(int gap) { box_->setSpacing(gap); }
    void set_padding(int horizontal, int vertical);
    QVBoxLayout* box() const { return box_; }

    void set_colours(ARGB fill, ARGB border);
    void set_radius(int radius);
    // Draws the border along these edges only; with none it goes all round.
    void set_edges(Qt::Edges edges);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* box_;
    ARGB fill_;
    ARGB border_;
    int radius_;
    Qt::Edges edges_;
};

class Backdrop : public QWidget {
    Q_OBJECT

public:
    explicit Backdrop(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace halvorune::desktop::kit
