// A small line chart of a series with gaps. UI thread only.
#pragma once

#include <QPainterPath>
#include <QWidget>

#include <optional>
#include <vector>

#include "desktop/kit/style/colours.h"

namespace halvorune::desktop::kit {

struct SparkStyle {
    QSize size{64, 22};
    ARGB colour = colour::muted;
    double line_width = 1.5;
    double min_span = 20;  // The least range that the height stands for, so that noise looks flat.
};

class Sparkline : public QWidget {
    Q_OBJECT

public:
    using Series = std::vector<std::optional<double>>;

    explicit Sparkline(const SparkStyle& style, QWidget* parent = nullptr);
    explicit Sparkline(QWidget* parent = nullptr);

    void set_values(Series values);
    void set_colour(ARGB colour);
    const Series& values() const { return values_; }
    ARGB colour() const { return style_.colour; }
    QPainterPath path() const;

    QSize sizeHint() const override { return style_.size; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SparkStyle style_;
    Series values_;
};

}  // namespace halvorune::desktop::kit
