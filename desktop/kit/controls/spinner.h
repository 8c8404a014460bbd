// A free-standing busy arc, which turns only while it is shown. UI thread only.
#pragma once

#include <QWidget>

#include <chrono>

class QVariantAnimation;

namespace halvorune::desktop::kit {

// A stopped animation, owned by `widget`, that loops from 0.0 to 1.0 and repaints it at every step.
QVariantAnimation* make_turn_animation(QWidget* widget, std::chrono::milliseconds turn_time);

class Spinner : public QWidget {
    Q_OBJECT

public:
    explicit Spinner(int diameter = 36, QWidget* parent = nullptr);

    bool is_running() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation* turn_;
};

}  // namespace halvorune::desktop::kit
