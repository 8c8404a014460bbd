/*
 * Shows a short summary of the running session, with buttons to return to the status view, stop
 * the Broadcast or end the session. The constructor lays out the card once, and show_report then
 * replaces only the two texts. Opening the status view is left to the owner through a signal,
 * while SessionButtons ties the other two buttons to the uplink.
 */
#include "desktop/screens/stream/status/streaming_card.h"

#include "desktop/kit/controls/button.h"
#include "desktop/kit/layout/building.h"
#include "desktop/kit/layout/panel.h"
#include "desktop/screens/stream/status/session_buttons.h"

namespace halvorune::desktop::stream {

using kit::named;

// Both labels start empty and stay so until the first show_report. Tabular digits keep the state
// line from shifting as its numbers change.
StreamingCard::StreamingCard(Uplink& uplink)
    : kit::Page(kit::PageLayout::wide),
      title_(named("card_title", new kit::Label({}, {.type = {30, 600}, .elide = true}))),
      state_(named("card_state", new kit::Label({}, {.type = {.px = 16, .tabular = true},
                                                     .colour = kit::colour::secondary}))) {
    setObjectName("streaming");
    auto* card = add(named("streaming_card", new kit::Panel(kit::PanelKind::spacious)));
    card->set_gap(20);
    card->add(new kit::SectionLabel("You're streaming", nullptr, true), 0, Qt::AlignLeft);
    card->add(title_);
    card->add(state_);
    card->add(make_buttons(uplink));
}

void StreamingCard::show_report(const SenderReport& report) {
    title_->set_text(card_title_text(report));
    state_->set_text(card_state_text(report));
}

// The row is made without a parent, and the caller must add it to the card.
QWidget* StreamingCard::make_buttons(Uplink& uplink) {
    auto* row = new kit::Row(12);
    // Hands back the button it has added, so that each one can be connected below.
    const auto add_button = [row](const char* name, const char* text, kit::ButtonVariant variant) {
        auto* button = new kit::Button(text, {.variant = variant, .size = kit::ButtonSize::field});
        return row->add(named(name, button), 0, Qt::AlignVCenter);
    };
    auto* open = add_button("open_status_view", "Open status view", kit::ButtonVariant::primary);
    auto* stop = add_button("card_stop", "Stop Broadcast", kit::ButtonVariant::outline);
    auto* end = add_button("card_end_session", "End session", kit::ButtonVariant::outline);
    row->add_stretch();

    connect(open, &kit::Button::clicked, this, &StreamingCard::status_view_requested);
    // The status view gives its own stop and end buttons to the same class, so both places act
    // through one piece of code. The card is its parent and frees it.
    new SessionButtons(uplink, stop, end, this);
    return row;
}

}  // namespace halvorune::desktop::stream
