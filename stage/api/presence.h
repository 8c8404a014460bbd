// Who is watching, for the control room: the relay's peers and their reports, joined to the records.
#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

#include <chrono>
#include <vector>

#include "stage/model/store.h"
#include "stage/relay/relay.h"

namespace halvorune::stage {

inline constexpr std::chrono::milliseconds presence_interval{2000};

// One organisation's presence.
class Presence {
public:
    explicit Presence(QString organisation_id) : organisation_id_(std::move(organisation_id)) {}

    // The data of a "presence.snapshot". Each call adds one step to every Viewer's latency history.
    QJsonObject snapshot(Store& store, const std::vector<RelayPeer>& peers);

private:
    QString organisation_id_;
    QHash<QString, QJsonArray> histories_;  // by membership id, while the Viewer is there
};

}  // namespace halvorune::stage
