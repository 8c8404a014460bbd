#include "desktop/api/role.h"

namespace halvorune::desktop::api {

QString role_name(Role role) {
    switch (role) {
        case Role::viewer: return "viewer";
        case Role::member: return "member";
        case Role::admin: return "admin";
    }
    return {};
}

std::optional<Role> parse_role(const QString& name) {
    for (const Role role : {Role::viewer, Role::member, Role::admin}) {
        if (name == role_name(role)) return role;
    }
    return std::nullopt;
}

}  // namespace halvorune::desktop::api
