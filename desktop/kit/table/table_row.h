// One row of a DataTable, which alone changes it. UI thread only.
#pragma once

#include <QWidget>

#include <functional>

namespace halvorune::desktop::kit {

class TableRow : public QWidget {
    Q_OBJECT

public:
    explicit TableRow(QWidget* parent);

    bool is_selected() const { return selected_; }
    bool is_dimmed() const { return dimmed_; }
    // The last visible row, whose bottom corners follow the table's.
    bool is_last() const { return last_; }

    // At least `min_height`, and as high as its cells need: a minimum height of its own would let a layout
    // that is short of room squeeze the cells into each other.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class DataTable;

    void set_least_height(int height);
    void set_look(bool selected, bool dimmed);
    void set_last(bool last);
    // An empty function makes the row inert.
    void set_activation(std::function<void()> activate);
    void activate() const;
    void dim_labels(bool dimmed);

    int least_height_ = 0;
    bool selected_ = false;
    bool dimmed_ = false;
    bool last_ = false;
    bool keyboard_focus_ = false;
    std::function<void()> activate_;
};

// Return, Enter or Space.
bool is_activation_key(const QKeyEvent& event);

}  // namespace halvorune::desktop::kit
