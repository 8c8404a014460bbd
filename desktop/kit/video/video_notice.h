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
    const QStringList& lines() const { return lines_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool warning_;
    QStringList lines_;
};

}  // namespace halvorune::desktop::kit
