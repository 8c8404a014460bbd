#include "desktop/kit/messages/empty_state.h"

#include <QPainter>

#include <algorithm>

#include "desktop/kit/layout/building.h"
#include "desktop/kit/style/surface.h"

namespace halvorune::desktop::kit {

namespace {

class IconDisc : public QWidget {
public:
    explicit IconDisc(int diameter) {
        setObjectName("icon_disc");
        setFixedSize(diameter, diameter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paint_surface(&painter, rect(), width() / 2.0, colour::surface, colour::border);
    }
};

QWidget* make_picture(const EmptyStyle& style) {
    QWidget* disc = style.disc_px > 0 ? new IconDisc(style.disc_px) : nullptr;
    auto* icon = new IconView(style.icon, style.icon_px, style.icon_colour, disc);
    if (!disc) return icon;
    const int inset = (style.disc_px - style.icon_px) / 2;
    icon->move(inset, inset);
    return disc;
}

Label* make_centred_label(const TypeStyle& type, ARGB colour, QWidget* parent) {
    return new Label(
        {},
        {.type = type, .colour = colour, .wrap = true, .keep_last_words = true, .alignment = Qt::AlignCenter},
        parent);
}

}  // namespace

EmptyState::EmptyState(const QString& title, const QString& detail, const EmptyStyle& style, QWidget* parent)
    : QWidget(parent),
      column_(vbox(style.spacing, this, {32, 24, 32, 24})),
      title_(make_centred_label(style.title_type, style.title_colour, this)),
      style_(style),
      action_style_{.variant = style.action_variant, .size = style.action_size} {
    setObjectName("empty_state");
    column_->addStretch(1);
    if (style.icon != Icon::none) {
        picture_ = make_picture(style);
        column_->addWidget(picture_, 0, Qt::AlignHCenter);
    }
    column_->addWidget(title_);
    column_->addStretch(1);
    set_text(title, detail);
}

EmptyState::EmptyState(const QString& title, const QString& detail, Icon icon, QWidget* parent)
    : EmptyState(title, detail, EmptyStyle{.icon = icon}, parent) {}

void EmptyState::set_text(const QString& title, const QString& detail) {
    title_->set_text(title);
    if (!detail_ && detail.isEmpty()) return;
    if (!detail_) {
        detail_ = make_centred_label(style_.detail_type, style_.detail_colour, this);
        column_->insertWidget(column_->indexOf(title_) + 1, detail_);
    }
    detail_->set_text_or_hide(detail);
}

void EmptyState::set_picture_shown(bool shown) {
    if (picture_) picture_->setVisible(shown);
}

void EmptyState::set_compact(bool compact) {
    compact_ = compact;
    column_->setContentsMargins(compact ? QMargins(8, 4, 8, 4) : QMargins(32, 24, 32, 24));
    column_->setSpacing(compact ? 6 : style_.spacing);
    title_->set_pixel_size(compact ? std::min(style_.title_type.px, 14) : style_.title_type.px);
    if (action_) action_->set_size(compact ? ButtonSize::small : action_style_.size);
}

Button* EmptyState::set_action(const QString& label) {
    if (!action_)
        action_ = add(named("empty_action", new Button(label, action_style_, this)), Qt::AlignHCenter);
    action_->setText(label);
    set_compact(compact_);
    return action_;
}

}  // namespace halvorune::desktop::kit
