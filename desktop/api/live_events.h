// One organisation's live topic, subscribed for as long as this lives. UI thread only.
#pragma once

#include <QJsonObject>
#include <QObject>

namespace halvorune::desktop::api {

class PushClient;

class LiveEvents : public QObject {
    Q_OBJECT

public:
    // Without an organisation nothing is ever heard.
    LiveEvents(PushClient& push, const QString& organisation_id);
    ~LiveEvents() override;

signals:
    void received(const QString& type, const QJsonObject& data);
    // The connection has come up, and whatever happened while it was down went unheard.
    void resumed();

private:
    PushClient& push_;
    QString topic_;
};

// Whether an event of this type means that a Channel now reads differently.
bool changes_a_channel(const QString& event_type);

}  // namespace halvorune::desktop::api
