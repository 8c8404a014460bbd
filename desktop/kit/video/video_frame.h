// The 16:9 area that holds a video widget, with chips in its corners. UI thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

#include "desktop/kit/status/badge.h"

namespace halvorune::desktop::kit {

enum class Corner : std::uint8_t {
    top_left = 0,
    top_right = 1,
    bottom_left = 2,
    bottom_right = 3,
    centre = 4
};

// The 16:9 height for a width.
int video_height(int width);

class VideoFrame : public QWidget {
    Q_OBJECT

public:
    struct Spec {
        int radius = 12;
        ARGB border = colour::line;
        double border_width = 1.0;
        int chip_inset = 14;
        bool keep_aspect = true;
    };

    explicit VideoFrame(const Spec& spec, QWidget* parent = nullptr);
    explicit VideoFrame(QWidget* parent = nullptr);

    // Fills the frame inside its border. The one before is deleted later.
    void set_overlay(QWidget* overlay);
    QWidget* overlay() const { return overlay_; }

    // The frame's own chip, made at the first call.
    Badge* set_chip(const QString& text, Corner corner, BadgeSize size = BadgeSize::regular);
    QWidget* add_chip(QWidget* chip, Corner corner);

    void set_frame(ARGB colour, double width);
    void set_keep_aspect(bool keep_aspect);
    // Shown in a red border instead of the video, until it is set to nothing.
    void set_problem(const QString& text);
    const QString& problem() const { return problem_; }

    QSize sizeHint() const override { return {640, 360}; }
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return spec_.keep_aspect; }
    int heightForWidth(int width) const override { return video_height(width); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Chip {
        QPointer<QWidget> widget;
        Corner corner;
    };

    double border_width() const;
    void place();

    Spec spec_;
    QString problem_;
    QPointer<QWidget> overlay_;
    Badge* own_chip_ = nullptr;
    std::vector<Chip> chips_;
};

}  // namespace halvorune::desktop::kit
