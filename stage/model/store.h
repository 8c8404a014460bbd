// Every record of the service, with the look-ups and the making of records that several operations share.
#pragma once

#include <QJsonObject>

#include <map>
#include <vector>

#include "stage/model/records.h"
#include "stage/model/table.h"

namespace halvorune::stage {

struct Store {
    Table<Organisation> organisations;
    Table<User> users;
    Table<Membership> memberships;
    Table<Device> devices;
    Table<SignIn> sign_ins;
    Table<Bearer> bearers;
    Table<AuthorisationCode> authorisation_codes;
    Table<Channel> channels;
    Table<Uplink> uplinks;
    Table<Broadcast> broadcasts;
    Table<WatchSession> watch_sessions;
    Table<Crash> crashes;
    std::vector<QJsonObject> diagnostics;
    quint32 last_stream_id = 0;
    std::map<quint32, QDateTime> retired_streams;  // ended, and open at the relay until then

    User* find_user(const QString& email);
    Membership* find_membership(const QString& user_id, const QString& organisation_id);
    // None for a stranger and for a deactivated Viewer; a platform admin is an Admin everywhere.
    std::optional<Role> role_in(const User& user, const QString& organisation_id);

    Organisation& add_organisation(const QString& name);
    User& find_or_add_user(const QString& email);
    Membership& add_membership(const User& user, const QString& organisation_id, Role role);
    Channel& add_channel(const QString& organisation_id, const QString& name);
};

}  // namespace halvorune::stage
