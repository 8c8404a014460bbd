// A member of the team, and the words with which the screen speaks of roles.
#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

#include "desktop/api/role.h"

namespace halvorune::desktop::team {

using api::Role;

struct Member {
    QString id;  // The membership's, not the user's.
    QString email;
    Role role = Role::member;
    QString created_at;

    bool has_email(const QString& address) const { return email.compare(address, Qt::CaseInsensitive) == 0; }
};

// Nothing for a Viewer, who is never on the team.
std::optional<Member> read_member(const QJsonValue& json);

QString role_description(Role role);

struct RoleQuestion {
    QString title;
    QString consequence;
    QString action;
};
RoleQuestion role_question(const Member& member, Role new_role, bool is_me);

}  // namespace halvorune::desktop::team
