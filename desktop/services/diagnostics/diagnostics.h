// Uploads the run's warnings, errors and reported events in batches, with the recent log after an error or on
// request, and keeps on disk what is unsent at exit. UI thread only, but for the Reporter.
#pragma once

#include <QTimer>

#include <memory>

#include "desktop/core/log_store.h"
#include "desktop/services/diagnostics/diagnostics_control.h"
#include "desktop/services/diagnostics/saved_event_sender.h"
#include "desktop/services/diagnostics/upload_queue.h"
#include "desktop/services/ui_dispatcher.h"

namespace halvorune::desktop::services {

// The member's choice; on unless they said otherwise.
bool diagnostics_enabled_setting(const QString& settings_path);

class Diagnostics final : public DiagnosticsControl {
    Q_OBJECT

    struct Core;

public:
    // A cheap handle for any thread. Once the service is gone it records nothing.
    class Reporter {
    public:
        void report_event(api::DiagnosticEvent event) const;
        void on_log_line(const LogLine& line) const;

    private:
        friend class Diagnostics;
        explicit Reporter(Diagnostics& owner);

        std::shared_ptr<Core> core_;
        UiDispatcher::Poster poster_;
        QPointer<Diagnostics> owner_;
    };

    // The transport and the log must outlive the service.
    Diagnostics(api::DiagnosticsTransport& transport, const LogStore& log, QString settings_path,
                api::ClientContext context, QString device_id, const DiagnosticsTimings& timings = {});
    ~Diagnostics() override;

    bool enabled() const override;
    void set_enabled(bool on) override;
    void send_log() override;

    Reporter reporter() { return Reporter(*this); }

    // Starts sending what earlier runs left in the folder.
    void set_folder(const QString& folder);
    // From here on an error no longer counts as a failed start.
    void mark_running();
    // Reports that a run began.
    void start();
    // The last call. A batch in flight is left to its fate, so that nothing arrives twice.
    void save_unsent(const QString& folder);

    bool idle() const;

    // What every report says of its origin.
    const api::ClientContext& context() const { return where_.app; }
    const api::ContextIds& context_ids() const { return where_.ids; }
    const api::ReportContext& where() const { return where_; }
    const QString& device_id() const { return device_id_; }
    bool signed_in() const { return signed_in_; }
    void set_view(const api::ClientContext& context) { set_where({context, where_.ids}); }
    void set_context_ids(const api::ContextIds& ids) { set_where({where_.app, ids}); }
    void set_device_id(const QString& device_id) { device_id_ = device_id; }
    void set_signed_in(bool signed_in);

signals:
    void drained();
    void where_changed();

private:
    struct Upload {
        QJsonObject body;  // Empty when there turned out to be nothing to send.
        UploadQueue::Sent carries;
        bool log_was_asked_for = false;
        bool log_went = false;  // Its lines are in the body, or there were none to send.
    };

    template <typename Use>
    auto locked(Use use) const;

    void set_where(const api::ReportContext& where);
    void stop_sending();
    void schedule();
    void send_next();
    Upload make_upload(UploadQueue::Batch batch, bool signed_in) const;
    api::DiagnosticsUpload::Log read_log(const LogRequest& request, bool signed_in) const;
    void on_accepted(const Upload& upload);
    void on_failed(const Upload& upload, const api::ApiError& error);
    void carry_on();
    void answer_send_log(bool ok);
    void report_if_drained();

    api::DiagnosticsTransport& transport_;
    const LogStore& log_;
    const QString settings_path_;
    const DiagnosticsTimings timings_;

    api::ReportContext where_;
    QString device_id_;
    bool signed_in_ = false;
    bool started_ = false;
    bool log_waiting_ = false;  // `send_log` has not been answered yet.

    std::shared_ptr<Core> core_;
    UiDispatcher dispatcher_;
    QTimer send_timer_;
    SavedEventSender saved_;
    std::unique_ptr<QObject> in_flight_;  // Guards the answer to the latest upload.
};

}  // namespace halvorune::desktop::services
