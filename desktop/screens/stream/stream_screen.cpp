/*
 * Ties the session, the sender and the views together. Signals from the uplink choose between the
 * setup page and the card, with the status view laid over the whole window. A timer and several
 * signals lead to refresh_status, which builds one report and gives it to both views, the status
 * file and the log, so they agree. The flag status_view_open_ records what the member wants, apart
 * from whether the view can be seen just now.
 */
#include "desktop/screens/stream/stream_screen.h"

#include <QStackedWidget>

#include "desktop/api/session.h"
#include "desktop/core/log_categories.h"
#include "desktop/kit/layout/building.h"
#include "desktop/kit/layout/cover.h"
#include "desktop/kit/text/format.h"
#include "desktop/screens/stream/autopilot.h"
#include "desktop/screens/stream/setup/setup_view.h"
#include "desktop/screens/stream/status/go_live_form.h"
#include "desktop/screens/stream/status/status_texts.h"
#include "desktop/screens/stream/status/status_view.h"
#include "desktop/screens/stream/status/streaming_card.h"
#include "desktop/services/media_factory.h"
#include "desktop/services/status_file.h"

namespace halvorune::desktop::stream {

// The initialisers follow the declaration order, since each part is given references to earlier
// ones. The preview and the sender draw on separate presenters. The status view is kept out of the
// stack because it has to cover the window, not just this page.
StreamScreen::StreamScreen(AppContext& context, const Timing& timing, QWidget* parent)
    : QWidget(parent),
      context_(context),
      preview_presenter_(context.media.make_presenter()),
      sender_presenter_(context.media.make_presenter()),
      preview_(context.media.make_local_preview(*preview_presenter_)),
      sender_(context.media.make_sender(), *sender_presenter_, preview_, timing.hand_over_patience),
      api_(context.api, context.config.organisation_id),
      channels_(api_, context.push, context.session, timing.reload_delay),
      uplink_(api_, context.session, channels_, sender_),
      views_(new QStackedWidget(this)),
      setup_(new SetupView(context, channels_, uplink_, preview_, *preview_presenter_)),
      card_(new StreamingCard(uplink_)),
      status_view_(new StatusView(uplink_, *sender_presenter_, this)) {
    setObjectName("stream_screen");
    kit::vbox(0, this)->addWidget(views_);
    views_->addWidget(setup_);
    views_->addWidget(card_);

    // Made after the views, because its controls refer to the setup view and to the form inside
    // the status view.
    if (const auto* settings = autopilot_settings(context.config)) {
        const Autopilot::Controls controls{api_,    context.session, channels_,
                                           uplink_, *setup_,         &status_view_->go_live_form()};
        autopilot_ = std::make_unique<Autopilot>(*settings, controls, timing);
    }
    connect_parts();
    // Null stands for no session in the status file. It is written at once, since refresh_status
    // writes nothing without a session.
    context.status.set_sender(QJsonValue::Null);
    update_leave_warning();
    refresh_status();
    status_timer_.start(timing.status_period);
    channels_.reload();
}

// The views hold the video tiles, which must go before their presenters do.
StreamScreen::~StreamScreen() {
    // If the window has already destroyed the status view, the QPointer is null and this delete
    // does nothing.
    delete status_view_;
    delete views_;
    context_.status.set_sender(QJsonValue::Null);
}

void StreamScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Brings the status view back if it was open when the member went to another screen. Qt marks
    // a widget visible before it sends this event, so the visibility test in open_status_view
    // passes.
    if (status_view_open_) open_status_view();
    channels_.reload();
}

void StreamScreen::hideEvent(QHideEvent* event) {
    // Once it belongs to the window, the view would not vanish along with this screen. The flag is
    // left alone, so that showEvent can restore the view.
    if (status_view_) status_view_->hide();
    QWidget::hideEvent(event);
}

// The status view connected itself to request_failed in its constructor. Qt runs slots in the
// order of connection, so the message is in place before the view is opened here.
void StreamScreen::connect_parts() {
    connect(&uplink_, &Uplink::began, this, &StreamScreen::on_session_began);
    connect(&uplink_, &Uplink::ended, this, &StreamScreen::on_session_ended);
    connect(&uplink_, &Uplink::changed, this, &StreamScreen::update_leave_warning);
    connect(&uplink_, &Uplink::changed, this, &StreamScreen::refresh_status);
    // The message is in the status view, also when the button was the card's.
    connect(&uplink_, &Uplink::request_failed, this, &StreamScreen::open_status_view);
    connect(&sender_, &Sender::stopped, this, &StreamScreen::refresh_status);
    connect(&context_.session, &api::Session::changed, this, &StreamScreen::refresh_status);
    connect(card_, &StreamingCard::status_view_requested, this, &StreamScreen::open_status_view);
    connect(status_view_, &StatusView::exit_requested, this, &StreamScreen::exit_status_view);
    // The status is refreshed before the autopilot takes its step on the same tick.
    connect(&status_timer_, &QTimer::timeout, this, [this] {
        refresh_status();
        if (autopilot_) autopilot_->step();
    });
}

void StreamScreen::on_session_began() {
    // Forgetting the last state makes the new session's first one reach the log, even if it equals
    // the last of the session before. This must precede the refresh, which does the logging.
    logged_state_.reset();
    refresh_status();
    views_->setCurrentWidget(card_);
    open_status_view();
}

void StreamScreen::on_session_ended() {
    // Without this the file would keep the last report, because refresh_status returns early once
    // there is no session.
    context_.status.set_sender(QJsonValue::Null);
    exit_status_view();
    views_->setCurrentWidget(setup_);
}

// The status view is the window's child once shown, and may go before the screen does.
void StreamScreen::open_status_view() {
    // A request can also fail while no session exists, and then there is nothing to show here.
    if (!uplink_.session()) return;
    // Set before the visibility test, so a request made while another screen is showing takes
    // effect when this one returns.
    status_view_open_ = true;
    if (!isVisible() || !status_view_) return;
    // A Cover directly under the view shows that it has been laid over the window before, so this
    // is done once. A Cover deeper inside does not count.
    if (!status_view_->findChild<kit::Cover*>({}, Qt::FindDirectChildrenOnly))
        kit::overlay(status_view_, window());
    status_view_->show();
    status_view_->raise();
}

// The flag is cleared even if the view is gone. The focus has to move before the view is hidden,
// as hiding is what makes Qt look for a new place for it.
void StreamScreen::exit_status_view() {
    status_view_open_ = false;
    if (!status_view_) return;
    if (status_view_->isVisible()) setFocus();  // Else Qt picks the window's first button.
    status_view_->hide();
}

// Setup is refreshed with or without a session. The card is refreshed even while the status view
// covers it, so it is up to date the moment the member leaves that view.
void StreamScreen::refresh_status() {
    setup_->refresh();
    if (!uplink_.session()) return;

    const SenderReport report = make_report(*uplink_.session());
    if (status_view_) status_view_->show_report(report, context_.session.email());
    card_->show_report(report);
    context_.status.set_sender(sender_json(report));
    log_state_change(report.status);
}

// While live, the title is that of the Broadcast; before that, it is whatever stands in the
// go-live form. The preview's measured rate is preferred, and the capture rate fills in while it
// is zero: height 1080, measured 0 and capture 30 give "1080p30".
SenderReport StreamScreen::make_report(const ActiveSession& session) const {
    const media::SenderStats stats = sender_.stats();
    const PreviewMeter& measured = preview_.meter();
    const QString next_title = status_view_ ? status_view_->go_live_form().title() : QString();
    return {
        .session = session,
        .status = sender_.status(),
        .stats = stats,
        .title = session.is_live() ? session.broadcast_title : next_title,
        .live_for = session.is_live() ? kit::format_duration(session.live_for().count()) : QString(),
        .video_format =
            video_format_text(measured.height(), measured.fps() > 0 ? measured.fps() : stats.capture_fps),
    };
}

// Only a change of state is logged; a new detail under the same state is not. An empty
// logged_state_ equals no state, so the first one is written. The detail is passed as an argument,
// so a percent sign in it prints as it is.
void StreamScreen::log_state_change(const media::SenderStatus& status) {
    if (std::exchange(logged_state_, status.state) == status.state) return;
    const std::string detail = status.detail.empty() ? "" : " (" + status.detail + ")";
    qCInfo(log_stream, "%s%s", qUtf8Printable(sender_state_name(status.state)), detail.c_str());
}

// Three cases: live, a session that is not live, and none. Only the live case sets a badge; in the
// others the variant stays invalid, and setting a dynamic property to an invalid variant removes
// it. Both %1 marks in the live text are filled by the single arg call.
void StreamScreen::update_leave_warning() {
    QString warning;
    QVariant badge;
    if (const auto& session = uplink_.session(); session && session->is_live()) {
        warning = QString("Your Broadcast on %1 stops, and %1 goes offline.").arg(session->channel_name);
        badge = QVariantMap{{"text", "LIVE"}, {"tone", "live"}};
    } else if (session) {
        warning = QString("%1 goes offline.").arg(session->channel_name);
    }
    setProperty(screen_property::leave_warning, warning);
    setProperty(screen_property::nav_badge, badge);
}

QWidget* make_stream_screen(AppContext& context, QWidget* parent) {
    return new StreamScreen(context, Timing{}, parent);
}

}  // namespace halvorune::desktop::stream
