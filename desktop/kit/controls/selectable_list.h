// A bordered list of keyed items, one of which the user picks by mouse or keyboard. UI thread only.
#pragma once

#include <QWidget>

#include <optional>
#include <vector>

class QHelpEvent;

namespace halvorune::desktop::kit {

class SelectableList : public QWidget {
    Q_OBJECT

public:
    struct Item {
        QString id;
        QString title;
        QString detail;
        bool enabled = true;
        QString tooltip;

        bool operator==(const Item&) const = default;
    };

    explicit SelectableList(QWidget* parent = nullptr);

    // The selection survives while its item is still there and enabled.
    void set_items(const std::vector<Item>& items);
    const std::vector<Item>& items() const { return items_; }

    // False, changing nothing, when no enabled item has that id. Never emits `chosen`.
    bool select(const QString& id);
    QString selected_key() const;
    QRect row_rect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void chosen(const QString& id);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    int count() const { return static_cast<int>(items_.size()); }
    std::optional<int> row_at(QPoint point) const;
    void choose(int index);
    void choose_next(int from, int direction);
    void show_tool_tip(QHelpEvent& event);
    void paint_row(QPainter& painter, int index) const;

    std::vector<Item> items_;
    std::optional<int> selected_;
    std::optional<int> hovered_;
    std::optional<int> current_;  // The keyboard's position.
    bool focus_visible_ = false;
};

}  // namespace halvorune::desktop::kit
