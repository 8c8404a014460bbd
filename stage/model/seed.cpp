#include "stage/model/seed.h"

#include "stage/model/texts.h"

namespace halvorune::stage {
namespace {

using namespace std::chrono_literals;

void add_accounts(Store& store, const Seed& seed) {
    add_account(store, seed, {seeded::admin, Role::admin});
    add_account(store, seed, {seeded::member, Role::member});
    add_account(store, seed, {seeded::viewer, Role::viewer});
    add_account(store, seed, {seeded::outsider, Role::admin, seed.other_organisation_id});
    add_account(store, seed, {seeded::platform_admin, std::nullopt}).is_platform_admin = true;
}

void add_channels_with_history(Store& store, const Seed& seed) {
    const QString main = store.add_channel(seed.organisation_id, "Main").id;
    const QString drone = store.add_channel(seed.organisation_id, "Drone 1").id;
    store.add_channel(seed.organisation_id, "Drone 2");
    store.add_channel(seed.organisation_id, "Drone 3");
    store.add_channel(seed.other_organisation_id, "Paddock");

    add_ended_broadcast(store, {main, "Opening ceremony", from_now(-50h), 75min, 42});
    add_ended_broadcast(store, {drone, "Course fly-over", from_now(-26h), 12min, 17});
    add_ended_broadcast(store, {main, "Morning heats", from_now(-3h), 48min, 31});
}

}  // namespace

Seed plant_seed(Store& store) {
    Seed seed{.organisation_id = store.add_organisation("Demo").id,
              .other_organisation_id = store.add_organisation("Northfield Racing").id,
              .password = random_secret()};
    add_accounts(store, seed);
    add_channels_with_history(store, seed);
    return seed;
}

User& add_account(Store& store, const Seed& seed, const AccountSeed& account) {
    User& user = store.find_or_add_user(account.email);
    user.password = account.has_password ? seed.password : QString();
    user.uses_google = account.uses_google;
    if (account.role) {
        const bool elsewhere = !account.organisation_id.isEmpty();
        store.add_membership(user, elsewhere ? account.organisation_id : seed.organisation_id, *account.role);
    }
    return user;
}

Broadcast& add_ended_broadcast(Store& store, const BroadcastSeed& broadcast) {
    Broadcast& added = store.broadcasts.add({
        .id = new_id("BRD"),
        .organisation_id = store.channels.at(broadcast.channel_id).organisation_id,
        .channel_id = broadcast.channel_id,
        .uplink_id = new_id("UPL"),
        .streamer_id = store.find_user(seeded::member)->id,
        .title = broadcast.title,
        .started_at = broadcast.started_at,
        .ended_at = broadcast.started_at.addSecs(broadcast.duration.count()),
        .team_sessions = {new_id("SSN")},
    });
    for (int viewer = 0; viewer < broadcast.viewers; ++viewer) {
        added.viewers.insert(new_id("MEM"));
        added.viewer_sessions.insert(new_id("SSN"));
    }
    return added;
}

}  // namespace halvorune::stage
