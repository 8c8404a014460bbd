/*
 * Shows the state of two services, a diagnostics control and an updater, and passes the user's
 * actions on to them. The constructor draws the first state and then connects the signals, after
 * which show_diagnostics, show_logs_sent and show_updates redraw their part whenever a service
 * reports something. The updater is set separately and may be replaced or taken away while the
 * dialog is open. Both services are held weakly, so the handlers for clicks check for null before
 * calling one.
 */
#include "desktop/shell/settings/settings_dialog.h"

#include "desktop/kit/layout/boxes.h"
#include "desktop/kit/layout/building.h"

namespace halvorune::desktop::shell {
namespace {

using services::CheckStatus;
using services::DiagnosticsControl;
using services::UpdatePhase;

constexpr char check_label[] = "Check for updates";

kit::Button* make_button(const QString& name, const QString& text) {
    return kit::named(name, new kit::Button(text, {.variant = kit::ButtonVariant::outline,
                                                   .size = kit::ButtonSize::medium}));
}

kit::Label* make_label(const QString& name) {
    return kit::named(name, new kit::Label(QString()));
}

QWidget* make_row(kit::Button* button, kit::Label* note) {
    auto* row = new kit::Row(12);
    row->add(button, 0, Qt::AlignVCenter);
    row->add(note, 1, Qt::AlignVCenter);
    return row;
}

// Sets the colour each time, so that an ordinary note after a failure does not stay in the error
// colour.
void show_note(kit::Label* note, const QString& text, bool is_failure = false) {
    note->set_colour(is_failure ? kit::colour::error : kit::colour::secondary);
    note->set_text(text);
}

// The phase outranks the check: with version 2.1 ready and a failed check, the text is "2.1 is
// ready". The result of a check shows only when no download is running or ready, and a check that
// has not finished gives empty text.
QString update_text(const services::UpdateState& state, CheckStatus check) {
    if (state.phase == UpdatePhase::ready) return QString("%1 is ready").arg(state.version);
    if (state.phase == UpdatePhase::downloading) return QString("Downloading %1…").arg(state.version);
    if (check == CheckStatus::failed) return "Couldn’t check for updates. Try again.";
    return check == CheckStatus::succeeded ? "Up to date" : "";
}

}  // namespace

SettingsDialog::SettingsDialog(DiagnosticsControl* diagnostics, QWidget* parent)
    : Dialog("Settings", "Done", parent),
      diagnostics_(diagnostics),
      send_diagnostics_(kit::named("send_diagnostics", new kit::Switch("Send diagnostics"))),
      send_logs_(make_button("send_logs", "Send logs")),
      logs_note_(make_label("logs_note")),
      app_version_(make_label("app_version")),
      check_for_updates_(make_button("check_for_updates", check_label)),
      update_note_(make_label("update_note")) {
    lay_out();
    show_diagnostics(diagnostics->enabled());
    show_updates();

    connect(this, &Dialog::submitted, this, &QDialog::accept);
    connect(send_diagnostics_, &kit::Switch::toggled, diagnostics, &DiagnosticsControl::set_enabled);
    connect(send_logs_, &kit::Button::clicked, this, &SettingsDialog::send_logs);
    connect(check_for_updates_, &kit::Button::clicked, this, &SettingsDialog::check_or_restart);
    connect(diagnostics, &DiagnosticsControl::enabled_changed, this, &SettingsDialog::show_diagnostics);
    connect(diagnostics, &DiagnosticsControl::logs_sent, this, &SettingsDialog::show_logs_sent);
    connect(diagnostics, &QObject::destroyed, this, &QDialog::reject);
}

void SettingsDialog::set_updater(services::Updater* updater) {
    // Otherwise the old updater's changed signal would go on redrawing the dialog.
    if (updater_) updater_->disconnect(this);
    updater_ = updater;
    if (updater) connect(updater, &services::Updater::changed, this, &SettingsDialog::show_updates);
    show_updates();
}

void SettingsDialog::set_version(const QString& version) {
    version_ = version;
    show_updates();
}

void SettingsDialog::lay_out() {
    setObjectName("settings");
    setFixedWidth(480);
    cancel_button()->hide();
    send_diagnostics_->setToolTip(
        "Errors, warnings and crash reports go to Halvorune support. Off, nothing is sent.");

    body()->addWidget(send_diagnostics_);
    body()->addWidget(make_row(send_logs_, logs_note_));
    body()->addSpacing(12);
    body()->addWidget(app_version_);
    body()->addWidget(make_row(check_for_updates_, update_note_));
}

void SettingsDialog::show_diagnostics(bool enabled) {
    // The new value usually comes from the control itself; without the blocker, setChecked would
    // emit toggled and send it straight back through set_enabled.
    const QSignalBlocker quiet(send_diagnostics_);
    send_diagnostics_->setChecked(enabled);
    if (!enabled) {
        // Ends the wait for a log in progress. A logs_sent that arrives afterwards finds the
        // button idle and is ignored.
        send_logs_->set_busy(false);
        show_note(logs_note_, {});
    }
    send_logs_->setEnabled(enabled);
    send_logs_->setToolTip(enabled ? "Send your last 10 minutes of log to Halvorune support"
                                   : "Turn on Send diagnostics to send logs");
}

void SettingsDialog::send_logs() {
    if (!diagnostics_) return;
    show_note(logs_note_, {});
    // Set before the call, because show_logs_sent drops an answer that comes while the button is
    // not busy, even one that arrives during send_log.
    send_logs_->set_busy(true, "Sending…");
    diagnostics_->send_log();
}

void SettingsDialog::show_logs_sent(bool ok) {
    // The busy button is the only record that this dialog has asked for a log, so results of other
    // requests are not shown here.
    if (!send_logs_->is_busy()) return;
    send_logs_->set_busy(false);
    show_note(logs_note_, ok ? "Sent" : "Couldn’t send. Try again.", !ok);
}

void SettingsDialog::show_updates() {
    check_for_updates_->setVisible(!updater_.isNull());
    if (!updater_) return show_updates_off();

    const QString channel = updater_->channel();
    // Version 2.1 on channel beta reads "Halvorune 2.1 · beta"; with no channel the separator goes
    // too.
    app_version_->set_text_or_hide("Halvorune " + updater_->current_version() +
                                   (channel.isEmpty() ? "" : " · " + channel));

    const services::UpdateState state = updater_->state();
    const CheckStatus check = updater_->check_status();
    // Busy comes off before the label is chosen and goes back on after it, so that "Checking…" is
    // laid over the label that fits the phase.
    check_for_updates_->set_busy(false);
    check_for_updates_->setText(state.phase == UpdatePhase::ready ? "Restart to update" : check_label);
    if (check == CheckStatus::checking) check_for_updates_->set_busy(true, "Checking…");
    show_note(update_note_, update_text(state, check), check == CheckStatus::failed);
}

void SettingsDialog::show_updates_off() {
    app_version_->set_text_or_hide(version_.isEmpty() ? QString() : "Halvorune " + version_);
    show_note(update_note_, "Updates are off in this build");
}

void SettingsDialog::check_or_restart() {
    if (!updater_) return;
    // Asks the updater again instead of trusting the label. The restart is left to whoever
    // receives the signal.
    if (updater_->state().phase == UpdatePhase::ready) return emit restart_requested();
    updater_->check();
}

}  // namespace halvorune::desktop::shell
