// Records as the API shows them.
#pragma once

#include <QJsonObject>

#include "stage/model/store.h"

namespace halvorune::stage {

// Each view is a snapshot: it reads the store once, and later changes don't reach an object
// already made. The records passed in must belong to that store.
QJsonObject channel_json(const Store& store, const Channel& channel);
QJsonObject uplink_json(const Store& store, const Uplink& uplink);
QJsonObject broadcast_json(const Store& store, const Broadcast& broadcast);
QJsonObject team_member_json(const Store& store, const Membership& membership);
QJsonObject viewer_json(const Store& store, const Membership& membership);

}  // namespace halvorune::stage
