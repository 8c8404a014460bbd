// A Channel's life between offline, ready and live. Each step commits its change and then publishes it.
#pragma once

#include "stage/api/service.h"

namespace halvorune::stage {

QString state_of(const Channel& channel);
// Publishes on the Channel's live topic, adding "channel_id" to `data`.
void announce(Service& service, const Channel& channel, const QString& type, QJsonObject data = {});

Uplink& begin_uplink(Service& service, Channel& channel, const Device& device);        // offline to ready
Broadcast& begin_broadcast(Service& service, Channel& channel, const QString& title);  // ready to live
void end_broadcast(Service& service, Channel& channel);                                // live to ready
void end_uplink(Service& service, Channel& channel);  // ready or live to offline

// A session outlives its client for a while, so that a restarted program can take it over.
void end_abandoned_uplinks(Service& service);
void close_retired_streams(Service& service);

}  // namespace halvorune::stage
