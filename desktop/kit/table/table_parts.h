// The pieces that DataTable is built from; not for use elsewhere. UI thread only.
#pragma once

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
