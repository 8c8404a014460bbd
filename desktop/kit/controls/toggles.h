// Controls that are on or off. UI thread only.
#pragma once

#include <QCheckBox>
#include <QPushButton>

namespace halvorune::desktop::kit {

// A checkable filter chip.
class Pill : public QPushButton {
    Q_OBJECT

public:
    Pill(const QString& text, QWidget* parent, int height);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int height_;
};

// A wrapping label with a sliding knob at its right.
class Switch : public QAbstractButton {
    Q_OBJECT

public:
    explicit Switch(const QString& label, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A bare box; it draws no text.
class CheckBox : public QCheckBox {
    Q_OBJECT

public:
    explicit CheckBox(QWidget* parent = nullptr);

protected:
    bool hitButton(const QPoint& point) const override { return rect().contains(point); }
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace halvorune::desktop::kit
