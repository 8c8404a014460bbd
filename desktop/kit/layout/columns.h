// Columns that share the width, and fold into one when it is too small for all of them. UI thread only.
#pragma once

#include <QLayout>
#include <QWidget>

#include <memory>
#include <vector>

namespace halvorune::desktop::kit {

class FlexLayout : public QLayout {
    Q_OBJECT

public:
    explicit FlexLayout(int gap, QWidget* parent = nullptr);

    // `basis` is the width that the widget asks for, `grow` its share of the spare width.
    void add(QWidget* widget, int basis, int grow, int max_width);

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Item {
        std::unique_ptr<QLayoutItem> item;
        int basis = 0;
        int grow = 1;
        int max_width = QWIDGETSIZE_MAX;
    };
    struct Place {
        const Item* column;
        QRect rect;
    };

    std::vector<Place> visible_items() const;
    int natural_width() const;
    std::vector<Place> arrange(int width) const;
    static void share_out(int spare, std::vector<Place>& places);

    int gap_;
    std::vector<Item> items_;
};

class Columns : public QWidget {
    Q_OBJECT

public:
    explicit Columns(int gap = 32, QWidget* parent = nullptr)
        : QWidget(parent), flex_(new FlexLayout(gap, this)) {}

    template <typename Widget>
    Widget* add(Widget* widget, int basis, int grow = 1, int max_width = QWIDGETSIZE_MAX) {
        flex_->add(widget, basis, grow, max_width);
        return widget;
    }

private:
    FlexLayout* flex_;
};

}  // namespace halvorune::desktop::kit
