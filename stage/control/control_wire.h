// The stage's controls as JSON, for a test in a process of its own (a Windows one, under Wine) that drives
// the stage program. One request and one answer a line: {"op", "args"} and {"result"} or {"error"}.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <vector>

#include "stage/controls.h"
#include "stage/relay/relay.h"

namespace halvorune::stage::control {

QJsonObject to_json(const Settings& settings);
Settings settings_from(const QJsonObject& json);

QJsonObject to_json(const AccountSeed& seed);
AccountSeed account_seed_from(const QJsonObject& json);

QJsonObject to_json(const BroadcastSeed& seed);
BroadcastSeed broadcast_seed_from(const QJsonObject& json);

QJsonObject to_json(const Fault& fault);
Fault fault_from(const QJsonObject& json);

QJsonObject to_json(const ReceivedRequest& request);
ReceivedRequest request_from(const QJsonObject& json);

QJsonObject to_json(const Answer& answer);
Answer answer_from(const QJsonObject& json);

QJsonObject to_json(const CrashReport& report);
CrashReport crash_report_from(const QJsonObject& json);

// Its ticket's kind, stream, holder and session, and when it came; not its reports.
QJsonObject to_json(const RelayPeer& peer);
RelayPeer relay_peer_from(const QJsonObject& json);

Role role_from(const QString& text);

template <typename T>
QJsonArray to_json_array(const std::vector<T>& items) {
    QJsonArray array;
    for (const T& item : items) array.append(to_json(item));
    return array;
}

}  // namespace halvorune::stage::control
