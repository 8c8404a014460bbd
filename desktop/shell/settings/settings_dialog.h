// "Settings": whether diagnostics are sent, and the version with its updates. UI thread only.
#pragma once

#include "desktop/kit/controls/toggles.h"
#include "desktop/kit/messages/dialog.h"
#include "desktop/services/diagnostics/diagnostics_control.h"
#include "desktop/services/updates/updater.h"

namespace halvorune::desktop::shell {

class SettingsDialog final : public kit::Dialog {
    Q_OBJECT

public:
    // It closes when the control is destroyed.
    SettingsDialog(services::DiagnosticsControl* diagnostics, QWidget* parent);

    void set_updater(services::Updater* updater);
    // Shown while there is no updater to ask.
    void set_version(const QString& version);

signals:
    void restart_requested();

private:
    void lay_out();

    void show_diagnostics(bool enabled);
    void send_logs();
    void show_logs_sent(bool ok);

    void show_updates();
    void show_updates_off();
    void check_or_restart();

    QPointer<services::DiagnosticsControl> diagnostics_;
    QPointer<services::Updater> updater_;
    QString version_;

    kit::Switch* send_diagnostics_;
    kit::Button* send_logs_;
    kit::Label* logs_note_;
    kit::Label* app_version_;
    kit::Button* check_for_updates_;
    kit::Label* update_note_;
};

}  // namespace halvorune::desktop::shell
