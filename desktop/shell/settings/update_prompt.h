// Shows what the updater has: a banner for an update that is ready, a dialog that insists on a forced one,
// and "What's new" after one. It decides nothing itself. UI thread only.
#pragma once

#include "desktop/kit/messages/dialog.h"
#include "desktop/services/updates/updater.h"

namespace halvorune::desktop::shell {

class UpdatePrompt final : public QObject {
public:
    // Is given the question and the action that ends the program, and runs the action at once, later or
    // never.
    using BeforeLeaving =
        std::function<void(const QString& question, const QString& action, std::function<void()> leave)>;

    // The window and its banner must outlive the prompt.
    UpdatePrompt(services::Updater* updater, QWidget* window, kit::InlineMessage* banner,
                 BeforeLeaving before_leaving);
    ~UpdatePrompt() override;

    // Does nothing unless an update is ready.
    void restart();

private:
    void sync();
    void offer_in_banner(const QString& version);
    void clear_banner();
    void show_forced(const services::UpdateState& state);
    void answer_forced();
    void quit();
    void close_forced();
    void show_restart_failed();
    void show_whats_new();

    QPointer<services::Updater> updater_;
    QWidget* window_;
    kit::InlineMessage* banner_;
    BeforeLeaving before_leaving_;
    QPointer<kit::Dialog> forced_dialog_;
    kit::Label* forced_line_ = nullptr;  // In that dialog.
    QPointer<kit::Dialog> notes_dialog_;
};

}  // namespace halvorune::desktop::shell
