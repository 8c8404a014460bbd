/*
 * Turns the updater's state into a banner or an insistent dialog, and passes the answers back.
 * sync runs at construction and on each change and works out both prompts afresh; they need
 * opposite values of forced, so at most one is up. Restarting and quitting go through the
 * before_leaving callback, which may delay or drop them. Release notes take a path of their own,
 * at construction or when the updater says that they are ready.
 */
#include "desktop/shell/settings/update_prompt.h"

#include "desktop/kit/layout/building.h"
#include "desktop/kit/text/markdown_text.h"
#include "desktop/kit/text/tool_tip.h"
#include "desktop/shell/settings/release_notes.h"

namespace halvorune::desktop::shell {
namespace {

using services::UpdatePhase;
using services::Updater;

constexpr int most_notes_height = 420;

// It blocks nothing, so that a Broadcast that is on air can be brought to its end first.
kit::Dialog* make_forced_dialog(QWidget* window, kit::Label* line) {
    // Closing deletes the dialog, which is why the prompt holds it in a QPointer.
    auto* dialog = kit::named("forced_update", new kit::Dialog("Update required", "Restart", window));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFixedWidth(480);
    dialog->set_dismissable(false);
    dialog->set_blocking(false);
    dialog->body()->addWidget(line);
    return dialog;
}

kit::Dialog* make_notes_dialog(QWidget* window, const QString& markdown) {
    auto* dialog = kit::named("whats_new", new kit::Dialog("What's new", "Close", window));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFixedWidth(560);
    dialog->cancel_button()->hide();
    auto* text = new kit::MarkdownText(most_notes_height);
    text->set_markdown(markdown);
    dialog->body()->addWidget(text);
    // Connected to the dialog itself, not to the prompt, so Close still works after the prompt has
    // been destroyed.
    QObject::connect(dialog, &kit::Dialog::submitted, dialog, &QDialog::accept);
    return dialog;
}

}  // namespace

UpdatePrompt::UpdatePrompt(Updater* updater, QWidget* window, kit::InlineMessage* banner,
                           BeforeLeaving before_leaving)
    : updater_(updater), window_(window), banner_(banner), before_leaving_(std::move(before_leaving)) {
    connect(updater, &Updater::changed, this, &UpdatePrompt::sync);
    connect(updater, &Updater::restart_failed, this, &UpdatePrompt::show_restart_failed);
    connect(updater, &Updater::whats_new_ready, this, &UpdatePrompt::show_whats_new);
    // The updater may have reached its state before the signals were connected, so both are read
    // once by hand.
    sync();
    show_whats_new();
}

// Left behind, these would be offers that nothing answers, and the dialog could never be closed.
UpdatePrompt::~UpdatePrompt() {
    clear_banner();
    close_forced();
}

void UpdatePrompt::restart() {
    if (!updater_ || updater_->state().phase != UpdatePhase::ready) return;
    // A prompt that has gone with its updater's replacement no longer speaks for it.
    before_leaving_("Restart Halvorune?", "Restart", [prompt = QPointer(this)] {
        if (prompt && prompt->updater_) prompt->updater_->restart_to_update();
    });
}

void UpdatePrompt::sync() {
    const services::UpdateState state = updater_->state();
    // A forced update insists from the download onwards, while an optional one waits until it is
    // ready. So forced and downloading opens the dialog, optional and downloading shows nothing,
    // and optional and ready shows the banner unless it was dismissed.
    const bool insists = state.forced && state.phase != UpdatePhase::none;
    const bool offers = !state.forced && state.phase == UpdatePhase::ready && !state.dismissed;
    insists ? show_forced(state) : close_forced();
    offers ? offer_in_banner(state.version) : clear_banner();
}

void UpdatePrompt::offer_in_banner(const QString& version) {
    banner_->show_message("Update ready", kit::MessageTone::neutral);
    kit::set_plain_tool_tip(banner_, QString("Halvorune %1 · installs when Halvorune restarts").arg(version));
    banner_->set_action("Restart", [this] { restart(); });
    // Captures the weak pointer and not the prompt, so the button does nothing once the updater is
    // gone.
    banner_->set_dismiss("Not now", [updater = updater_] {
        if (updater) updater->dismiss();
    });
}

void UpdatePrompt::clear_banner() {
    banner_->clear();
    // The restart action captures this prompt, and the banner outlives it, so the callbacks must
    // go as well as the text.
    banner_->set_action({}, {});
    banner_->set_dismiss({}, {});
    banner_->setToolTip({});
}

void UpdatePrompt::show_forced(const services::UpdateState& state) {
    // The dialog is made once and updated on later changes. forced_line_ belongs to it and may be
    // used only while forced_dialog_ is set.
    if (!forced_dialog_) {
        forced_line_ =
            kit::named("forced_update_line",
                       new kit::Label({}, {.type = {15}, .colour = kit::colour::secondary, .wrap = true}));
        forced_dialog_ = make_forced_dialog(window_, forced_line_);
        connect(forced_dialog_, &kit::Dialog::submitted, this, &UpdatePrompt::answer_forced);
        connect(forced_dialog_->cancel_button(), &kit::Button::clicked, this, &UpdatePrompt::quit);
    }
    // Without the update there is nothing to go on with, so a download that keeps failing, or that a server
    // drips for ever, leaves a way out.
    const bool failed = state.phase == UpdatePhase::downloading && state.failed;
    forced_line_->set_text(QString("Restart Halvorune to update to %1.").arg(state.version));
    forced_dialog_->show_error(failed ? "Halvorune couldn't download the update." : QString());
    // Busy comes off while the labels change and returns only for a download that is running. A
    // failed download gives "Try again" and Quit; a ready update gives "Restart" alone.
    forced_dialog_->set_busy(false);
    forced_dialog_->submit_button()->setText(failed ? "Try again" : "Restart");
    forced_dialog_->cancel_button()->setText("Quit");
    forced_dialog_->set_busy(state.phase == UpdatePhase::downloading && !failed, "Downloading…");
    forced_dialog_->cancel_button()->setVisible(state.phase == UpdatePhase::downloading);
    // Quit has to work during a running download too, so it is enabled after set_busy.
    forced_dialog_->cancel_button()->setEnabled(true);
    forced_dialog_->show();
}

void UpdatePrompt::answer_forced() {
    if (!updater_) return;
    // For a download that has not failed, restart does nothing, since it checks for the ready
    // phase itself.
    updater_->state().failed ? updater_->try_again() : restart();
}

void UpdatePrompt::quit() {
    if (!updater_) return;
    before_leaving_("Quit Halvorune?", "Quit", [prompt = QPointer(this)] {
        if (prompt && prompt->updater_) prompt->updater_->quit();
    });
}

void UpdatePrompt::close_forced() {
    // The member is emptied before accept, so code that runs while the dialog closes already sees
    // none.
    if (const auto dialog = std::exchange(forced_dialog_, nullptr)) dialog->accept();
}

void UpdatePrompt::show_restart_failed() {
    const QString message = "Halvorune couldn't restart to update. Try again.";
    if (forced_dialog_) {
        // The error goes to whichever prompt is up, and stays until the next sync writes the
        // ordinary text again. With neither up, nothing is shown.
        forced_dialog_->show_error(message);
    } else if (!banner_->text().isEmpty()) {
        banner_->show_message(message, kit::MessageTone::danger);
    }
}

void UpdatePrompt::show_whats_new() {
    const std::optional<api::ReleaseNotes> notes = updater_->whats_new();
    if (!notes || notes_dialog_) return;
    notes_dialog_ = make_notes_dialog(window_, app_release_notes(notes->markdown));
    // Marked as seen when shown, not when closed. Notes that arrive while a dialog is open return
    // above and stay unseen.
    updater_->whats_new_seen();
    notes_dialog_->open();
}

}  // namespace halvorune::desktop::shell
