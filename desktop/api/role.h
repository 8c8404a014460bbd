// What a user may do in an organisation. Each role includes the ones before it.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace halvorune::desktop::api {

enum class Role : std::uint8_t { viewer = 0, member = 1, admin = 2 };

// The role as the service writes it.
QString role_name(Role role);
std::optional<Role> parse_role(const QString& name);

}  // namespace halvorune::desktop::api
