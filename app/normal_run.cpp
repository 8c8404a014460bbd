#include "app/normal_run.h"

#include <QApplication>

namespace halvorune::desktop {
namespace {

constexpr std::chrono::seconds view_interval{5};

// Not `quit`, which asks every window first: the dialog of a forced update refuses to close.
void end_event_loop() {
    QCoreApplication::exit(0);
}

}  // namespace

NormalRun::NormalRun(Desktop& desktop, const LaunchConfig& config, Logging& logging, FailureWatch& failures)
    : desktop_(desktop),
      logging_(logging),
      failures_(failures),
      reporting_(desktop.services.client(), *logging.store, config.profile,
                 desktop.services.session().install_id(), failures.automated()) {
    follow_log();
    follow_session();
    follow_context();
    desktop.window.set_diagnostics(&diagnostics_);
    QObject::connect(&diagnostics_, &services::Diagnostics::enabled_changed, &reporting_.crash_reports,
                     [this](bool on) {
                         if (on) failures_.start_crash_handler();
                     });
    reporting_.crash_reports.write_crash_context();
    reporting_.send_saved();
    offer_updates(config);
}

int NormalRun::exec() {
    desktop_.window.show();
    // Windows gives a program's first window the keyboard as it opens; X leaves that to a window manager,
    // if there is one.
    desktop_.window.activateWindow();
    desktop_.services.start();
    QTimer::singleShot(0, &diagnostics_, [this] { on_first_turn(); });
    QObject::connect(qApp, &QApplication::lastWindowClosed, &diagnostics_, end_event_loop);
    const int exit_code = QApplication::exec();

    logging_.logger.set_listener({});
    diagnostics_.save_unsent(reporting_.unsent_folder);
    return exit_code;
}

// What was logged before the listener is replayed; the time is read first, so that no line is heard twice.
void NormalRun::follow_log() {
    const services::Diagnostics::Reporter reporter = diagnostics_.reporter();
    const qint64 now_ms = QDateTime::currentMSecsSinceEpoch();
    logging_.logger.set_listener([reporter](const LogLine& line) { reporter.on_log_line(line); });
    for (const LogLine& line : logging_.store->lines(0, now_ms - 1, LogStore::Options().max_lines)) {
        reporter.on_log_line(line);
    }
}

void NormalRun::follow_session() {
    const api::LocalSession& session = desktop_.services.session();
    QObject::connect(&session, &api::Session::changed, &diagnostics_, [this, &session] {
        logging_.redactor.set_identity({.email = session.email(), .user_id = session.user_id()});
        diagnostics_.set_device_id(session.install_id());
        diagnostics_.set_signed_in(session.is_signed_in());
    });
}

void NormalRun::follow_context() {
    QObject::connect(&desktop_.window, &shell::ShellWindow::organisation_changed, &diagnostics_,
                     [this](const QString& organisation_id) {
                         api::ContextIds ids = diagnostics_.context_ids();
                         ids.organisation_id = organisation_id;
                         diagnostics_.set_context_ids(ids);
                     });
    QObject::connect(
        &desktop_.services.tickets(), &api::QtTicketProvider::stream_known, &diagnostics_,
        [this](const QString& broadcast_id, const QString& relay) {
            diagnostics_.set_context_ids({broadcast_id, relay, diagnostics_.context_ids().organisation_id});
        });
    QObject::connect(&view_timer_, &QTimer::timeout, &diagnostics_, [this] {
        const ViewerPool::View view = desktop_.viewers.current_view();
        api::ClientContext context = diagnostics_.context();
        if (!view.adapter.empty()) context.gpu = QString::fromStdString(view.adapter);
        if (!view.decoder.empty()) context.decoder = QString::fromStdString(view.decoder);
        diagnostics_.set_view(context);
    });
    view_timer_.start(view_interval);
}

void NormalRun::offer_updates(const LaunchConfig& config) {
    update_source_ = UpdateSource::open(config.update.feed_url, QCoreApplication::arguments().mid(1));
    if (!update_source_) return;
    const services::UpdateDeps deps{
        .feed = update_source_->feed,
        .installer = update_source_->installer,
        .settings_path = settings_file(config.profile),
        .clock = system_clock(),
        .report = std::bind_front(&services::Diagnostics::Reporter::report_event, diagnostics_.reporter()),
        .quit = end_event_loop};
    updater_ = std::make_unique<services::UpdateService>(
        update_source_->current, deps, services::UpdateConfig{.channel = config.update.channel});
    desktop_.window.set_updater(updater_.get());
}

void NormalRun::on_first_turn() {
    failures_.mark_started();
    diagnostics_.mark_running();
    diagnostics_.start();
    if (updater_) updater_->start();
}

}  // namespace halvorune::desktop
