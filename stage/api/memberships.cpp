// An organisation's people: its team and its Viewers.
#include "stage/api/operations.h"
#include "stage/api/views.h"
#include "stage/model/texts.h"

namespace halvorune::stage {
namespace {

// The organisation's memberships that match, in the order of their addresses.
template <typename Matches>
std::vector<Membership*> people(const Call& call, Matches matches) {
    const QString organisation_id = call.organisation_id();
    auto found = call.store.memberships.all([&](const Membership& membership) {
        return membership.organisation_id == organisation_id && matches(membership);
    });
    // page finds its place by looking for the cursor's ID in this list, so the order has to be the
    // same from one call to the next.
    std::ranges::sort(found, {}, &Membership::email);
    return found;
}

// Adds the user if the address is new, then the membership. A person has one membership in an
// organisation whichever the role, so a Viewer can't be invited to the team as well, nor a team
// member as a Viewer.
Membership& invite(const Call& call, Role role) {
    const User& user = call.store.find_or_add_user(call.email());
    if (const Membership* known = call.store.find_membership(user.id, call.organisation_id())) {
        throw Refusal::bad_field("email", known->role == Role::viewer ? "they are a Viewer already"
                                                                      : "they are on the team already");
    }
    return call.store.add_membership(user, call.organisation_id(), role);
}

// Accepts just the two team roles, spelled as role_name gives them. Viewer is refused, so a role
// change can't move someone from the team to the Viewers.
Role team_role(const Call& call) {
    for (const Role role : {Role::member, Role::admin}) {
        if (call.body["role"] == role_name(role)) return role;
    }
    throw Refusal::bad_field("role", "choose Member or Admin");
}

Membership& viewer(const Call& call) {
    Membership& membership = call.owned(call.store.memberships, "viewer_id", "Viewer");
    // Team members and Viewers share one table, so the ID of a team member would be found there;
    // it is reported as if there were no such Viewer.
    if (membership.role != Role::viewer) throw Refusal::not_found("Viewer " + membership.id);
    return membership;
}

}  // namespace

HttpResponse list_team(const Call& call) {
    return call.page(people(call, [](const Membership& one) { return one.role != Role::viewer; }),
                     team_member_json);
}

HttpResponse add_team_member(const Call& call) {
    // The role is read before invite is entered, so a bad one is refused before a user could be
    // added for the address.
    return json_response(team_member_json(call.store, invite(call, team_role(call))), status::created);
}

HttpResponse change_team_member_role(const Call& call) {
    Membership& membership = call.owned(call.store.memberships, "membership_id", "team member");
    if (membership.role == Role::viewer) throw Refusal::not_found("team member " + membership.id);

    const Role role = team_role(call);
    const auto admins = people(call, [](const Membership& one) { return one.role == Role::admin; });
    // Compares with a list of just this membership, so it holds only if this is the sole Admin.
    // With Admins A and B, A may become a Member; with A alone that is refused, while setting A to
    // Admin again passes.
    if (role != Role::admin && admins == std::vector{&membership}) {
        throw Refusal{status::conflict, "last_admin", "An Organisation needs at least one Admin"};
    }
    membership.role = role;
    return json_response(team_member_json(call.store, membership));
}

HttpResponse list_viewers(const Call& call) {
    const QString status = call.choice("status", {"active", "deactivated"});
    // Invited addresses are put in lower case, so the search text is too. It matches any part of
    // an address, and an empty one matches them all.
    const QString email = call.param("email").toLower();
    const auto matches = [&](const Membership& one) {
        return one.role == Role::viewer && (status.isEmpty() || one.active() == (status == "active")) &&
               one.email.contains(email);
    };
    return call.page(people(call, matches), viewer_json);
}

HttpResponse get_viewer(const Call& call) {
    return json_response(viewer_json(call.store, viewer(call)));
}

HttpResponse find_viewer_by_watermark(const Call& call) {
    const QString code = call.param("watermark_code");
    // The code must match exactly, and the status isn't looked at, so a deactivated Viewer can
    // still be traced by it.
    const auto found = people(
        call, [&](const Membership& one) { return one.role == Role::viewer && one.watermark_code == code; });
    if (found.empty()) throw Refusal::not_found("Viewer has the Watermark code " + code);
    return json_response(viewer_json(call.store, *found.front()));
}

HttpResponse add_viewer(const Call& call) {
    return json_response(viewer_json(call.store, invite(call, Role::viewer)), status::created);
}

HttpResponse deactivate_viewer(const Call& call) {
    Membership& membership = viewer(call);
    if (!membership.active())
        throw Refusal{status::conflict, "conflict", "That Viewer is deactivated already"};
    // The record is changed before the relay and the user are told, so someone who reacts to the
    // event by asking again finds the new status.
    membership.deactivated_at = now();
    // The relay knows a holder by the membership's ID and not the user's, so the same person's
    // access to another organisation isn't touched.
    call.service.relay->revoke_holder(membership.id.toStdString());
    call.notify(membership.user_id, "access.revoked");
    return get_viewer(call);
}

// Undoes deactivate_viewer step by step; both have to set the record and the relay together, or
// the two would disagree about who has access.
HttpResponse reactivate_viewer(const Call& call) {
    Membership& membership = viewer(call);
    if (membership.active()) throw Refusal{status::conflict, "conflict", "That Viewer is active already"};
    membership.deactivated_at = {};
    call.service.relay->restore_holder(membership.id.toStdString());
    call.notify(membership.user_id, "access.restored");
    return get_viewer(call);
}

}  // namespace halvorune::stage
