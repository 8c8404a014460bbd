/*
 * Reads team members from the service's JSON and supplies the wording for roles and for changes of
 * role. Reading is strict about what the team needs, and the texts depend only on their arguments.
 */
#include "desktop/screens/team/member.h"

namespace halvorune::desktop::team {

// A missing or unknown role falls back to Viewer, which the check below refuses, so a bad role
// never yields a Member. An empty id or email is refused too; created_at may be empty.
std::optional<Member> read_member(const QJsonValue& json) {
    Member member{.id = json["id"].toString(),
                  .email = json["email"].toString(),
                  .role = api::parse_role(json["role"].toString()).value_or(Role::viewer),
                  .created_at = json["created_at"].toString()};
    if (member.id.isEmpty() || member.email.isEmpty() || member.role == Role::viewer) return std::nullopt;
    return member;
}

QString role_description(Role role) {
    return role == Role::admin ? "Admins can also manage Viewers, Channels, the team and billing."
                               : "Members stream, run the Control room and can deactivate Viewers.";
}

// The new role is tested first, so is_me matters only when someone is made a Member. Any role
// other than Admin gets the Member wording.
RoleQuestion role_question(const Member& member, Role new_role, bool is_me) {
    if (new_role == Role::admin) {
        return {QString("Make %1 an Admin?").arg(member.email),
                "They can also manage Viewers, Channels, the team and billing.", "Make Admin"};
    }
    if (is_me) {
        return {"Make yourself a Member?",
                "You can no longer manage Viewers, Channels, the team or billing, and you leave this screen. "
                "Only another Admin can make you an Admin again.",
                "Make me a Member"};
    }
    return {QString("Make %1 a Member?").arg(member.email),
            "They can no longer manage Viewers, Channels, the team or billing.", "Make Member"};
}

}  // namespace halvorune::desktop::team
