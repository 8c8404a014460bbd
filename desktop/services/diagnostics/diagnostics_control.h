// Diagnostics as the member sees them: a switch, and a way to send the log. UI thread only.
#pragma once

#include <QObject>

namespace halvorune::desktop::services {

class DiagnosticsControl : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool enabled() const = 0;
    virtual void set_enabled(bool on) = 0;

    // Answered by `logs_sent`, however many tries it takes.
    virtual void send_log() = 0;

signals:
    void enabled_changed(bool on);
    void logs_sent(bool ok);
};

}  // namespace halvorune::desktop::services
