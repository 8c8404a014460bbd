// Sends what earlier runs saved: one file at a time, oldest first, and always anonymously, since whoever is
// signed in now may not be whose it was. UI thread only.
#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

#include "desktop/api/diagnostics_transport.h"

namespace halvorune::desktop::services {

class SavedEventSender final : public QObject {
    Q_OBJECT

public:
    explicit SavedEventSender(api::DiagnosticsTransport& transport) : transport_(transport) {}

    // Prunes the folder and lists its files.
    void set_folder(const QString& folder);
    // Takes up the files again that a failure left behind.
    void list_again();

    // Goes through the list, and gives the rest of it up at a failure that may pass.
    void send();
    // Deletes the listed files unsent.
    void discard();

    bool idle() const { return files_.isEmpty(); }

signals:
    void stopped();

private:
    void on_answer(const api::ApiResult& result);

    api::DiagnosticsTransport& transport_;
    QString folder_;
    QStringList files_;
    std::unique_ptr<QObject> in_flight_;  // Guards the answer for the first file.
};

}  // namespace halvorune::desktop::services
