/*
 * Shows a bare backdrop until show_signed_in_elsewhere() fills and reveals a centred card that
 * names the account and offers a new sign-in. The card is built once, hidden and with empty texts.
 * Its button is passed on as sign_in_again_clicked, and the page itself starts no sign-in.
 */
#include "desktop/screens/watch/gate_page.h"

#include "desktop/kit/controls/button.h"
#include "desktop/kit/icons/logo.h"
#include "desktop/kit/layout/boxes.h"
#include "desktop/kit/layout/building.h"
#include "desktop/kit/text/label.h"

namespace halvorune::desktop::watch {

GatePage::GatePage(QWidget* parent)
    : kit::Backdrop(parent),
      card_(kit::named("gatecard", new kit::Panel(kit::PanelKind::feature))),
      title_(new kit::Label({}, {.type = {.px = 26, .weight = 600}, .wrap = true})),
      text_(new kit::Label({}, {.type = {.px = 15}, .colour = kit::colour::secondary, .wrap = true})) {
    setObjectName("gate");
    // This also resizes the card at once, so its width can be relied on before the page is first
    // laid out.
    card_->setFixedWidth(460);
    card_->add(new kit::Wordmark(kit::WordmarkSize::large));
    auto* texts = card_->add(new kit::Stack(10));
    texts->add(title_);
    texts->add(text_);
    const auto* button = card_->add(new kit::Button(
        "Sign in again",
        {.variant = kit::ButtonVariant::primary, .size = kit::ButtonSize::form, .expanding = true}));
    connect(button, &kit::Button::clicked, this, &GatePage::sign_in_again_clicked);

    auto* column = kit::vbox(0, this, {24, 24, 24, 24});
    // Equal stretches above and below keep the card in the middle at whatever height its texts
    // need.
    column->addStretch(1);
    column->addWidget(card_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    card_->hide();
}

void GatePage::show_signed_in_elsewhere(const QString& email) {
    title_->set_text("Signed in on another device");
    text_->set_text(QString("You can watch on one device at a time. %1 just signed in somewhere else, so you "
                            "were signed out here.")
                        .arg(email));
    // A centred widget is not asked for its height at its width, so wrapped texts would be clipped.
    const int content_width = card_->rect().marginsRemoved(card_->box()->contentsMargins()).width();
    // The new texts must be set by now, since the heights are measured from them. With side
    // margins of 30, say, the 460 wide card leaves 400 to wrap in.
    for (kit::Label* label : {title_, text_}) label->setMinimumHeight(label->heightForWidth(content_width));
    card_->show();
}

}  // namespace halvorune::desktop::watch
