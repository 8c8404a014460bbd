/*
 * Works through a list of saved files, where the first entry is the one being sent until its
 * answer arrives. send() submits it, and on_answer() takes it off the list and calls send() again,
 * until the list is empty and stopped is emitted.
 */
#include "desktop/services/diagnostics/saved_event_sender.h"

#include <QFile>

#include "desktop/api/futures.h"
#include "desktop/core/json_file.h"
#include "desktop/services/diagnostics/saved_events.h"
#include "desktop/services/diagnostics/upload_retry.h"

namespace halvorune::desktop::services {

void SavedEventSender::set_folder(const QString& folder) {
    folder_ = folder;
    prune_saved_events(folder);
    // During an upload the list must stay as it is, because on_answer() deletes whatever comes
    // first in it.
    if (!in_flight_) files_ = load_saved_events(folder);
}

void SavedEventSender::list_again() {
    if (idle() && !folder_.isEmpty()) files_ = load_saved_events(folder_);
}

void SavedEventSender::send() {
    if (in_flight_) return;
    while (!files_.isEmpty()) {
        const auto body = read_json_object_file(files_.first());
        if (body && !body->isEmpty()) {
            in_flight_ = std::make_unique<QObject>();
            return api::while_alive(in_flight_.get(),
                                    transport_.submit_diagnostics(/*signed_in=*/false, *body),
                                    [this](const api::ApiResult& result) { on_answer(result); });
        }
        // A file that can't be read as a JSON object, or holds an empty one, would block those
        // behind it, so it is deleted.
        QFile::remove(files_.takeFirst());
    }
    emit stopped();
}

void SavedEventSender::discard() {
    in_flight_.reset();
    while (!files_.isEmpty()) QFile::remove(files_.takeFirst());
}

void SavedEventSender::on_answer(const api::ApiResult& result) {
    in_flight_.reset();
    if (result.error && upload_failure_retryable(*result.error)) {
        // Only the list is emptied. The files stay on disk for list_again() or a later run.
        files_.clear();
    } else {
        QFile::remove(files_.takeFirst());
    }
    send();
}

}  // namespace halvorune::desktop::services
