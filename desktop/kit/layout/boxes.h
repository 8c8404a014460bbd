// Containers that line their children up with a fixed gap and no margins. UI thread only.
#pragma once

#include <QBoxLayout>
#include <QPointer>
#include <QWidget>

#include <vector>

class QGridLayout;

namespace halvorune::desktop::kit {

// What Stack and Row share.
class Box : public QWidget {
    Q_OBJECT

public:
    template <typename Widget>
    Widget* add(Widget* widget, int stretch = 0, Qt::Alignment alignment = {}) {
        box_->addWidget(widget, stretch, alignment);
        return widget;
    }
    // The widgets are hidden now and deleted later, so one of them may be handling a click.
    void clear();
    void add_stretch(int stretch = 1) { box_->addStretch(stretch); }
    void add_spacing(int size) { box_->addSpacing(size); }
    void set_gap(int gap) { box_->setSpacing(gap); }
    void set_padding(int horizontal, int vertical) {
        box_->setContentsMargins(horizontal, vertical, horizontal, vertical);
    }
    QBoxLayout* box() const { return box_; }

protected:
    Box(QBoxLayout* box, QWidget* parent);

private:
    QBoxLayout* box_;
};

class Stack : public Box {
    Q_OBJECT

public:
    explicit Stack(int gap = 16, QWidget* parent = nullptr);
};

class Row : public Box {
    Q_OBJECT

public:
    explicit Row(int gap = 12, QWidget* parent = nullptr);
};

// A Stack that starts with a heading.
class Section : public Stack {
    Q_OBJECT

public:
    Section(const QString& title, int gap, QWidget* parent = nullptr);
    Section(QWidget* heading, int gap, QWidget* parent = nullptr);

    // Empty when the heading is not a Label.
    QString title() const;

private:
    QWidget* heading_;
};

// Equal columns, filled row by row: as many as it is given where the width holds them all at the widest
// widget's least width, else half as many, and so on. UI thread only.
class Grid : public QWidget {
    Q_OBJECT

public:
    Grid(int columns, int gap, QWidget* parent = nullptr);

    // In the next cell. The columns are fitted to the width when the grid is laid out.
    template <typename Widget>
    Widget* add(Widget* widget) {
        append(widget);
        return widget;
    }
    // Neither hides nor deletes the widget.
    void remove(QWidget* widget);
    void set_columns(int columns);
    int shown_columns() const { return shown_; }

    // One column's.
    QSize minimumSizeHint() const override;
    // At the columns that the width holds, which need not be those shown now.
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;

private:
    void append(QWidget* widget);
    int widest_least_width() const;
    int columns_for(int width) const;
    // The columns that the width holds; true when that changed.
    bool fit();
    void reflow();

    QGridLayout* grid_;
    int columns_;
    int shown_;
    std::vector<QPointer<QWidget>> widgets_;  // A widget destroyed meanwhile is skipped.
};

// The widget's layout when that is a horizontal box, else null.
QHBoxLayout* row_layout(QWidget* widget);

}  // namespace halvorune::desktop::kit
