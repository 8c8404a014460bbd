// The service's events, by topic. UI thread only.
#pragma once

#include <QJsonObject>
#include <QObject>

namespace halvorune::desktop::api {

class PushClient : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Counted: a topic stays subscribed, across reconnections, until every holder has let go of it.
    virtual void subscribe(const QString& channel) = 0;
    virtual void unsubscribe(const QString& channel) = 0;

    virtual bool is_connected() const = 0;

signals:
    // Events that happened while the connection was down are lost: read again when it comes up.
    void connected(bool is_connected);

    // The envelope is {type, org, at, data}.
    void event_received(const QString& channel, const QJsonObject& envelope);

    void subscription_refused(const QString& channel, const QString& code);
};

inline QString user_topic(const QString& user_id) {
    return QString("/user/%1").arg(user_id);
}

inline QString live_topic(const QString& organisation_id) {
    return QString("/org/%1/live").arg(organisation_id);
}

inline QString control_room_topic(const QString& organisation_id) {
    return QString("/org/%1/control-room").arg(organisation_id);
}

}  // namespace halvorune::desktop::api
