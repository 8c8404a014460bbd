// A circle or a rounded square with a short text, usually a person's `initials`. UI thread only.
#pragma once

#include <QWidget>

#include "desktop/kit/style/tones.h"

namespace halvorune::desktop::kit {

enum class AvatarTone : std::uint8_t { cyan = 0, grey = 1, violet = 2 };

struct AvatarStyle {
    int size = 32;
    bool rounded = false;  // A rounded square instead of a circle.
    AvatarTone tone = AvatarTone::cyan;
    int radius = 10;
    int font_px = 0;  // 0: by the size.
};

ToneColours avatar_colours(AvatarTone tone);

class Avatar : public QWidget {
    Q_OBJECT

public:
    Avatar(const QString& text, const AvatarStyle& style, QWidget* parent = nullptr);
    explicit Avatar(const QString& text, QWidget* parent = nullptr);

    void set_text(const QString& text);
    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    AvatarStyle style_;
};

}  // namespace halvorune::desktop::kit
