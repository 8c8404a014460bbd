// The signed-in user: their record, sign-ins and devices, and a platform admin's list of organisations.
#include "stage/api/operations.h"
#include "stage/model/texts.h"

namespace halvorune::stage {
namespace {

// Counted by call.line after trimming, in Unicode code points, so a text of exactly 100 still
// passes.
constexpr int max_device_text_length = 100;

// Deactivated memberships stay in the list and differ only in their status, so a reader must look
// at that before taking an entry as access.
QJsonArray memberships_of(Store& store, const User& user) {
    QJsonArray items;
    for (const Membership& membership : store.memberships) {
        if (membership.user_id != user.id) continue;
        items.append(
            QJsonObject{{"id", membership.id},
                        {"organisation_id", membership.organisation_id},
                        {"organisation_name", store.organisations.at(membership.organisation_id).name},
                        {"role", role_name(membership.role)},
                        {"status", membership.active() ? "active" : "deactivated"}});
    }
    return items;
}

QJsonObject organisation_json(Store& store, const Organisation& organisation) {
    // Only active Viewers count: with three Viewers of whom one is deactivated, the answer is 2.
    // The qint64 matters, because count_if's own result type may match no QJsonValue constructor
    // exactly and leave the choice ambiguous.
    const qint64 viewers = std::ranges::count_if(store.memberships, [&](const Membership& membership) {
        return membership.organisation_id == organisation.id && membership.role == Role::viewer &&
               membership.active();
    });
    return {
        {"id", organisation.id}, {"name", organisation.name}, {"counts", QJsonObject{{"viewers", viewers}}}};
}

}  // namespace

// Dereferences both the user and the sign-in unchecked, so it belongs on a route that demands a
// sign-in; on open routes both are null.
HttpResponse get_me(const Call& call) {
    const User& user = *call.user;
    return json_response({
        {"user",
         QJsonObject{{"id", user.id}, {"email", user.email}, {"is_platform_admin", user.is_platform_admin}}},
        {"memberships", memberships_of(call.store, user)},
        {"session", QJsonObject{{"expires_at", time_text(call.sign_in->expires_at)}}},
    });
}

HttpResponse sign_out(const Call& call) {
    // The record stays in the table with its reason. The refresh token is blanked because renew
    // looks sign-ins up by it, and renew turns an empty token away.
    call.sign_in->end_reason = "signed_out";
    call.sign_in->refresh_token.clear();
    return {.status = status::no_content};
}

HttpResponse sign_out_other_sessions(const Call& call) {
    for (SignIn& other : call.store.sign_ins) {
        // The caller's own sign-in is told apart by address, so call.sign_in has to point into
        // this same table and not at a copy.
        if (other.user_id == call.user->id && &other != call.sign_in) other.end_reason = "signed_out";
    }
    return {.status = status::no_content};
}

HttpResponse register_device(const Call& call) {
    // An absent ID gets a new one, while one that is present but empty is refused by call.text.
    // The members are read in the order written, so the first bad one decides which refusal is
    // sent.
    const Device device{.id = call.body.contains("id") ? call.text("id") : new_id("DEV"),
                        .user_id = call.user->id,
                        .platform = call.line("platform", max_device_text_length),
                        .os = call.line("os", max_device_text_length),
                        .app_version = call.line("app_version", max_device_text_length)};
    if (!is_id(device.id, "DEV")) throw Refusal::bad_field("id", "that isn't a device ID");

    Device* known = call.store.devices.find(device.id);
    // This has to come before the record is replaced, or a User could take over another's device
    // by sending its ID.
    if (known && known->user_id != device.user_id) {
        throw Refusal{status::conflict, "conflict", "That device ID is another User's"};
    }
    // Registering again replaces the whole record, so a repeated call with a newer app version
    // updates the device instead of adding a second.
    if (known) {
        *known = device;
    } else {
        call.store.devices.add(device);
    }
    // The pointer dates from before the add, so it is still null for a new device: that gives
    // "created", and a repeat gives "ok".
    return json_response({{"id", device.id},
                          {"user_id", device.user_id},
                          {"platform", device.platform},
                          {"os", device.os},
                          {"app_version", device.app_version}},
                         known ? status::ok : status::created);
}

HttpResponse list_organisations(const Call& call) {
    // The filter accepts all records; it is there to turn the table into the list of pointers that
    // page works on.
    return call.page(call.store.organisations.all([](const Organisation&) { return true; }),
                     organisation_json);
}

}  // namespace halvorune::stage
