#include "stage/model/store.h"

#include "stage/model/texts.h"

namespace halvorune::stage {
namespace {

constexpr int watermark_digits = 8;

QString unused_watermark_code(Table<Membership>& memberships) {
    for (;;) {
        QString code = random_digits(watermark_digits);
        if (!memberships.first([&](const Membership& other) { return other.watermark_code == code; })) {
            return code;
        }
    }
}

}  // namespace

User* Store::find_user(const QString& email) {
    return users.first([&](const User& user) { return user.email == email; });
}

Membership* Store::find_membership(const QString& user_id, const QString& organisation_id) {
    return memberships.first([&](const Membership& membership) {
        return membership.user_id == user_id && membership.organisation_id == organisation_id;
    });
}

std::optional<Role> Store::role_in(const User& user, const QString& organisation_id) {
    if (user.is_platform_admin && organisations.find(organisation_id)) return Role::admin;
    const Membership* membership = find_membership(user.id, organisation_id);
    if (!membership || !membership->active()) return std::nullopt;
    return membership->role;
}

Organisation& Store::add_organisation(const QString& name) {
    return organisations.add({.id = new_id("ORG"), .name = name});
}

User& Store::find_or_add_user(const QString& email) {
    User* known = find_user(email);
    return known ? *known : users.add({.id = new_id("USR"), .email = email});
}

Membership& Store::add_membership(const User& user, const QString& organisation_id, Role role) {
    return memberships.add({.id = new_id("MEM"),
                            .organisation_id = organisations.at(organisation_id).id,
                            .user_id = user.id,
                            .email = user.email,
                            .role = role,
                            .watermark_code = unused_watermark_code(memberships),
                            .created_at = now()});
}

Channel& Store::add_channel(const QString& organisation_id, const QString& name) {
    return channels.add({.id = new_id("CHN"),
                         .organisation_id = organisations.at(organisation_id).id,
                         .name = name,
                         .created_at = now()});
}

}  // namespace halvorune::stage
