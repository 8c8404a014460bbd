// The records that a stage starts with, and more of their kind for tests.
#pragma once

#include "stage/model/store.h"

namespace halvorune::stage {

struct Seed {
    QString organisation_id;
    QString other_organisation_id;
    QString password;
};

Seed plant_seed(Store& store);
User& add_account(Store& store, const Seed& seed, const AccountSeed& account);
Broadcast& add_ended_broadcast(Store& store, const BroadcastSeed& broadcast);

}  // namespace halvorune::stage
