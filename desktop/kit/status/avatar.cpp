#include "desktop/kit/status/avatar.h"

#include <QPainter>

#include <utility>

#include "desktop/kit/style/fonts.h"
#include "desktop/kit/style/surface.h"

namespace halvorune::desktop::kit {

ToneColours avatar_colours(AvatarTone tone) {
    switch (tone) {
        case AvatarTone::cyan: return {colour::cyan_fill, colour::cyan_text};
        case AvatarTone::grey: return {colour::raised, colour::secondary, colour::border};
        case AvatarTone::violet: return {colour::violet_fill, colour::violet_text, colour::border};
    }
    return {};
}

Avatar::Avatar(const QString& text, const AvatarStyle& style, QWidget* parent)
    : QWidget(parent), style_(style) {
    const int automatic_px = style.size < 44 ? 13 : 15;
    setFont(kit::font({style.font_px > 0 ? style.font_px : automatic_px, 700}));
    setFixedSize(style.size, style.size);
    set_text(text);
}

Avatar::Avatar(const QString& text, QWidget* parent) : Avatar(text, AvatarStyle(), parent) {}

void Avatar::set_text(const QString& text) {
    if (std::exchange(text_, text) == text) return;
    setAccessibleName(text);
    update();
}

void Avatar::paintEvent(QPaintEvent*) {
    const ToneColours colours = avatar_colours(style_.tone);
    QPainter painter(this);
    paint_surface(&painter, rect(), style_.rounded ? style_.radius : width() / 2.0, colours.fill,
                  colours.border);
    painter.setPen(to_qcolor(colours.text));
    painter.drawText(rect(), Qt::AlignCenter, text_);
}

}  // namespace halvorune::desktop::kit
