#include "desktop/api/live_events.h"

#include "desktop/api/push_client.h"

namespace halvorune::desktop::api {

LiveEvents::LiveEvents(PushClient& push, const QString& organisation_id)
    : push_(push), topic_(organisation_id.isEmpty() ? QString() : live_topic(organisation_id)) {
    if (topic_.isEmpty()) return;
    connect(&push, &PushClient::connected, this, [this](bool is_connected) {
        if (is_connected) emit resumed();
    });
    connect(&push, &PushClient::event_received, this,
            [this, organisation_id](const QString& topic, const QJsonObject& envelope) {
                if (topic == topic_ && envelope["org"] == organisation_id)
                    emit received(envelope["type"].toString(), envelope["data"].toObject());
            });
    push_.subscribe(topic_);
}

LiveEvents::~LiveEvents() {
    if (!topic_.isEmpty()) push_.unsubscribe(topic_);
}

bool changes_a_channel(const QString& event_type) {
    return event_type.startsWith(u"broadcast.") || event_type.startsWith(u"note.") ||
           event_type == u"channel.state_changed" || event_type == u"channel.changed";
}

}  // namespace halvorune::desktop::api
