/*
 * Runs the Stop and End buttons against the uplink. Each change of the uplink refreshes what can
 * be seen and pressed, and a click checks the session again before it asks or acts. The request
 * goes out only from the confirmed question, or directly when a session without a Broadcast is
 * ended. At most one question is open, and it closes when the session ends.
 */
#include "desktop/screens/stream/status/session_buttons.h"

#include "desktop/api/labels.h"
#include "desktop/kit/controls/button.h"
#include "desktop/kit/messages/dialog.h"
#include "desktop/screens/stream/status/status_texts.h"

namespace halvorune::desktop::stream {
namespace {

// The button whose request is out shows as busy, and the other is disabled meanwhile. The enabled
// state is set only on a button that isn't busy.
void show_request(kit::Button& button, Request own, Request current) {
    button.set_busy(current == own);
    if (!button.is_busy()) button.setEnabled(current == Request::none);
}

}  // namespace

SessionButtons::SessionButtons(Uplink& uplink, kit::Button* stop, kit::Button* end, QWidget* view)
    : QObject(view), uplink_(uplink), stop_(stop), end_(end), view_(view) {
    connect(stop, &kit::Button::clicked, this, &SessionButtons::ask_stop);
    connect(end, &kit::Button::clicked, this, &SessionButtons::ask_end);
    connect(&uplink, &Uplink::changed, this, &SessionButtons::refresh);
    connect(&uplink, &Uplink::ended, this, &SessionButtons::close_confirm);
    // Sets the first state, since `changed` reports only what happens after this.
    refresh();
}

void SessionButtons::refresh() {
    stop_->setVisible(uplink_.session() && uplink_.session()->is_live());
    show_request(*stop_, Request::stop, uplink_.request());
    show_request(*end_, Request::end, uplink_.request());
}

void SessionButtons::ask_stop() {
    const auto& session = uplink_.session();
    if (!session || !session->is_live() || uplink_.busy()) return;
    // The Broadcast's id is copied into the callback, so a late confirmation names the Broadcast
    // that the question was about, not whichever is live by then.
    ask(QString("Stop %1?")
            .arg(session->broadcast_title.isEmpty() ? "the Broadcast" : session->broadcast_title),
        QString("%1 will see “This broadcast has ended.” This computer stays connected, so %2 goes back to "
                "Ready.")
            .arg(audience("Viewers"), session->channel_name),
        "Stop Broadcast", [this, id = session->broadcast_id] { uplink_.stop_broadcast(id); });
}

void SessionButtons::ask_end() {
    const auto& session = uplink_.session();
    if (!session || uplink_.busy()) return;
    const auto end_session = [this, id = session->uplink_session_id] { uplink_.end_session(id); };
    // Nobody is watching without a Broadcast, so the session ends with no question.
    if (!session->is_live()) return end_session();
    ask(QString("End session on %1?").arg(session->channel_name),
        QString("The live Broadcast stops for %1, and this computer disconnects. %2 goes offline.")
            .arg(audience("its Viewers"), session->channel_name),
        "End session", end_session);
}

void SessionButtons::ask(const QString& title, const QString& consequence, const QString& action,
                         std::function<void()> on_confirm) {
    // A newer question replaces the one still open.
    close_confirm();
    confirm_dialog_ = kit::confirm(view_, title, consequence, action, std::move(on_confirm));
}

void SessionButtons::close_confirm() {
    // The QPointer is null once the dialog is destroyed, and one already closed is left alone.
    if (confirm_dialog_ && confirm_dialog_->isVisible()) confirm_dialog_->reject();
}

QString SessionButtons::audience(const QString& when_nobody_watches) const {
    // Read once, when the question is put; the text doesn't follow later changes. At zero the
    // caller's wording stands in, such as "Viewers".
    const std::uint32_t viewers = uplink_.sender().stats().viewers;
    return viewers == 0 ? when_nobody_watches : api::viewer_count_text(viewers);
}

}  // namespace halvorune::desktop::stream
