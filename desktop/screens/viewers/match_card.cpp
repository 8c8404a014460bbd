#include "desktop/screens/viewers/match_card.h"

#include "desktop/kit/layout/building.h"
#include "desktop/kit/text/tool_tip.h"

namespace halvorune::desktop::viewers {

using kit::Label;
using kit::named;
namespace colour = kit::colour;

namespace {

constexpr int gap = 28;

QWidget* captioned(const QString& caption, QWidget* value) {
    auto* stack = new kit::Stack(4);
    stack->add(new kit::SectionLabel(caption, nullptr, true));
    stack->add(value, 0, Qt::AlignLeft);
    return stack;
}

}  // namespace

MatchCard::MatchCard()
    : email_(named("viewers_match_email", new Label({}, {.type = {26, 600}, .elide = true}))),
      status_(named("viewers_match_status", new Label({}, {.colour = colour::secondary}))),
      code_(named("viewers_match_code",
                  new Label({}, {.type = {.px = 30, .weight = 600, .letter_spacing = 0.08, .mono = true},
                                 .colour = colour::cyan_text}))),
      action_(named("viewers_match_action", new kit::Button({}, {.variant = kit::ButtonVariant::light,
                                                                 .size = kit::ButtonSize::extra_large}))),
      row_(add(new kit::Row(gap))),
      figures_(new kit::Row(gap)) {
    setObjectName("viewers_match");
    set_colours(colour::surface, colour::cyan);
    set_padding(28, 24);
    for (Label* label : {email_, code_}) label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    email_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    figures_->add(captioned("Right now", new Label("—", {.type = {15, 600}})), 0, Qt::AlignVCenter);
    figures_->add(captioned(minutes_caption(), new Label("—", {.type = {26, 600}})), 0, Qt::AlignVCenter);
    row_->add(make_person(), 0, Qt::AlignVCenter);
    row_->add(captioned("Watermark code", make_code_chip()), 0, Qt::AlignVCenter);
    row_->add(figures_)->setMinimumWidth(1);  // They never keep the page from narrowing.
    row_->add_stretch();
    row_->add(action_, 0, Qt::AlignVCenter);
    connect(action_, &kit::Button::clicked, this, &MatchCard::action_clicked);
    hide();
}

void MatchCard::set_viewer(const std::optional<Viewer>& viewer, bool can_reactivate) {
    if (!viewer) return hide();
    email_->set_text(viewer->email);
    status_->set_text(status_text(*viewer));
    code_->set_text(viewer->watermark_code);
    const ActionOffer offer = action_offer(*viewer, can_reactivate);
    action_->setText(offer.text);
    action_->setEnabled(offer.enabled);
    kit::set_plain_tool_tip(action_, offer.tool_tip);
    show();
    make_room_for_email();
}

void MatchCard::resizeEvent(QResizeEvent* event) {
    Panel::resizeEvent(event);
    make_room_for_email();
}

// Who the code belongs to matters more than the figures beside it.
void MatchCard::make_room_for_email() {
    const int hidden_width = figures_->isHidden() ? figures_->sizeHint().width() + gap : 0;
    figures_->setVisible(row_->sizeHint().width() + hidden_width <= box()->contentsRect().width());
}

QWidget* MatchCard::make_person() {
    auto* person = new kit::Stack(6);
    person->setMinimumWidth(260);
    person->add(new kit::SectionLabel("1 match · exact Watermark code", nullptr, true));
    person->add(email_);
    person->add(status_);
    return person;
}

QWidget* MatchCard::make_code_chip() {
    auto* chip = new kit::Panel;
    chip->set_colours(colour::cyan_fill, colour::none);
    chip->set_radius(6);
    chip->set_padding(10, 2);
    chip->add(code_);
    return chip;
}

}  // namespace halvorune::desktop::viewers
