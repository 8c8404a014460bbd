// Centred lines on a dark plate, to be rendered into an overlay image. UI thread only.
#pragma once

#include <QStringList>
#include <QWidget>

namespace halvorune::desktop::kit {

class VideoNotice : public QWidget {
    Q_OBJECT

public:
    // A warning has a larger first line, after a still busy arc, and amber further lines.
    explicit VideoNotice(bool warning = false, QWidget* parent = nullptr);

    // Empty ones are left out.
    void set_lines(const QStringList& lines);
    // The notice grows no wider than the picture it lies on: a longer line is cut with "…".
    void set_width_limit(int width);
    const QStringList& lines() const { return lines_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool warning_;
    QStringList lines_;
    int width_limit_ = QWIDGETSIZE_MAX;
};

}  // namespace halvorune::desktop::kit
