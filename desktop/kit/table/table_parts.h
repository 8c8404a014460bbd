// The pieces that DataTable is built from; not for use elsewhere. UI thread only.
#pragma once

#include <QBoxLayout>
#include <QPointer>
#include <QScrollArea>

class QLabel;

namespace halvorune::desktop::kit {

// Its wrapping headings never make it grow. A heading is a bare label, so the row draws its focus ring.
class HeaderRow : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    bool hasHeightForWidth() const override { return false; }
    // The heading that the keyboard has reached, or null.
    void set_ringed(QLabel* heading);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QLabel> ringed_;
};

// Rows one above another, never pressed below the height that they need. Rows added to a list lay out before
// the widgets that hold them have grown to their new height, and squeezed meanwhile, every row of the list
// would be laid out twice for each batch added, once too low and once again at its height. A holder that is
// too low shows what fits until its own parent gives it the height.
class RowsColumn : public QVBoxLayout {
    Q_OBJECT

public:
    explicit RowsColumn(QWidget* holder);

    void setGeometry(const QRect& rect) override;
};

// Grows with its rows and, when squeezed, scrolls.
class RowsScroll : public QScrollArea {
    Q_OBJECT

public:
    using QScrollArea::QScrollArea;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void rows_changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace halvorune::desktop::kit
