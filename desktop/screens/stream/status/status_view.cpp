/*
 * Builds the view of a running session and refills it from each SenderReport. The constructor
 * wires the buttons, form and messages to the uplink. After that show_report drives what is on
 * screen, while signals from the uplink and its sender write to and clear the one shared message
 * line. The view remembers the last state and the last metric captions, so that it can tell a
 * change from a repeat. It also runs its own tab order, because it lies over other widgets of the
 * same window.
 */
#include "desktop/screens/stream/status/status_view.h"

#include "desktop/kit/layout/building.h"
#include "desktop/kit/messages/inline_message.h"
#include "desktop/kit/video/video_tile.h"
#include "desktop/screens/stream/status/go_live_form.h"
#include "desktop/screens/stream/status/session_buttons.h"
#include "desktop/screens/stream/status/status_texts.h"

namespace halvorune::desktop::stream {
namespace {

using kit::named;

// Also serves as a marker: the message line is compared with this text to tell the warning from a
// failure, so show it unaltered.
constexpr char hand_over_warning[] = "Waiting for the capture device to close its preview…";

// A widget with a focus proxy is passed over, since Qt would hand its focus on to the proxy, which
// has its own place in the chain.
bool takes_tab_focus(const QWidget& widget) {
    return widget.isVisible() && widget.isEnabled() && !widget.focusProxy() &&
           (widget.focusPolicy() & Qt::TabFocus) != 0;
}

}  // namespace

// The message is declared before the form in the class, so it exists by the time the form is given
// it.
StatusView::StatusView(Uplink& uplink, media::Presenter& presenter, QWidget* parent)
    : kit::StatusSurface(parent),
      message_(named("status_message", new kit::InlineMessage)),
      go_live_form_(new GoLiveForm(uplink, *this, message_)) {
    // An explicit hide keeps Qt from showing the view together with its parent; it appears only
    // when show() is called on it.
    hide();
    auto* stop = named("stop", add_action("Stop", true));
    stop->setToolTip("Stop the Broadcast. This computer stays connected.");
    const auto* exit = named("exit_status_view", add_action("Exit status view", false));
    add_to_body(go_live_form_);
    add_to_body(message_);
    preview()->set_overlay(named("preview_tile", new VideoTile(presenter)));
    preview()->set_chip("Preview · local", kit::Corner::bottom_left, kit::BadgeSize::regular);

    new SessionButtons(uplink, stop, go_live_form_->end_session_button(), this);
    connect(exit, &kit::Button::clicked, this, &StatusView::exit_requested);
    connect_messages(uplink);
}

void StatusView::show_report(const SenderReport& report, const QString& email) {
    const media::SenderState state = report.status.state;
    const QString& channel_name = report.session.channel_name;
    // A failure that the stream's next state answers goes with it: a go-live whose answer was lost, though
    // the service went live, or a stop that did stop.
    const bool changed = std::exchange(shown_state_, state).value_or(state) != state;
    // On the first report shown_state_ is empty and value_or(state) makes the comparison equal, so
    // nothing is cleared. The hand-over warning is spared, because a new state does not mean that
    // the device was handed over; its own signal clears it.
    if (changed && message_->text() != hand_over_warning) message_->clear();
    set_tone(status_surface_tone(report.status));
    set_heading(QString("%1 · %2").arg(channel_name, email), report.title);
    big_status()->set_status(sender_state_word(state), big_status_glyph(state));
    big_status()->set_timer(state == media::SenderState::live ? report.live_for : QString());
    set_sub(status_headline(report.status, channel_name));
    set_note(still_live_note(report));
    go_live_form_->setVisible(state == media::SenderState::ready);
    show_metrics(status_metrics(report));
}

void StatusView::showEvent(QShowEvent* event) {
    kit::StatusSurface::showEvent(event);
    // With the form hidden the view takes the focus itself, so keys do not reach the widgets
    // beneath. With the form showing, the focus is left where it is.
    if (!go_live_form_->isVisible()) setFocus();
}

// Walks the window's focus chain by hand, because that chain also holds the covered widgets.
// Returning true tells Qt that the move is done.
bool StatusView::focusNextPrevChild(bool next) {
    if (!isVisible()) return kit::StatusSurface::focusNextPrevChild(next);
    // Qt also calls this when the focused widget is hidden or disabled. No button inherits the focus then.
    const QWidget* from = focusWidget() ? focusWidget() : this;
    if (!from->isVisible() || !from->isEnabled()) {
        setFocus();
        return true;
    }
    const auto step = next ? &QWidget::nextInFocusChain : &QWidget::previousInFocusChain;
    // Candidates must lie inside the view and accept Tab. The chain is a ring, so if none is found
    // the walk ends back at the starting widget, which keeps the focus.
    QWidget* to = (from->*step)();
    while (to != from && !(isAncestorOf(to) && takes_tab_focus(*to))) to = (to->*step)();
    to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void StatusView::connect_messages(const Uplink& uplink) {
    const auto complain = [this](const QString& text) {
        message_->show_message(text, kit::MessageTone::danger);
    };
    connect(&uplink, &Uplink::request_failed, this, complain);
    connect(&uplink, &Uplink::request_sent, message_, &kit::InlineMessage::clear);
    connect(&uplink, &Uplink::ended, message_, &kit::InlineMessage::clear);
    connect(&uplink.sender(), &Sender::hand_over_late, this, [complain] { complain(hand_over_warning); });
    // Clears only the hand-over warning. A failure that has replaced it in the meantime stays
    // readable.
    connect(&uplink.sender(), &Sender::handed_over, this, [this] {
        if (message_->text() == hand_over_warning) message_->clear();
    });
}

void StatusView::show_metrics(const std::vector<StatusMetric>& items) {
    QStringList captions;
    for (const StatusMetric& item : items) captions.append(item.caption);
    // The metric widgets are rebuilt only when the captions differ from the last ones; otherwise
    // just the values change. Either way there is one widget for each caption, which the indexing
    // below relies on.
    if (std::exchange(metric_captions_, captions) != captions) set_metrics(captions);
    for (std::size_t index = 0; index < items.size(); ++index)
        metrics()[index]->set_value(items[index].value, items[index].unit);
}

}  // namespace halvorune::desktop::stream
