// The logo mark: alone, beside the product's name, and as the window icon. UI thread only.
#pragma once

#include <QIcon>
#include <QWidget>

#include "desktop/kit/style/colours.h"

namespace halvorune::desktop::kit {

// Stretched over `rect`.
void paint_mark(QPainter* painter, const QRectF& rect, const QColor& ink = to_qcolor(colour::cyan));

QIcon app_icon();

class Mark : public QWidget {
    Q_OBJECT

public:
    explicit Mark(int size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

enum class WordmarkSize : std::uint8_t { small = 0, large = 1 };

class Wordmark : public QWidget {
    Q_OBJECT

public:
    explicit Wordmark(WordmarkSize size, QWidget* parent = nullptr);
};

}  // namespace halvorune::desktop::kit
