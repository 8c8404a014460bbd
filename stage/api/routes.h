// The API as one table: where each operation is, who may call it, and what it may be given.
#pragma once

#include <QJsonObject>
#include <QStringList>

#include <optional>

#include "stage/api/operations.h"

namespace halvorune::stage {

// The three roles are the least that the caller must hold in the path's organisation.
enum class Access { anyone, signed_in, viewer, member, admin, platform_admin };
enum class Payload { json, form, bytes };

struct Route {
    QString name;
    QString method;
    QString path;  // "{name}" stands for one segment, "{name*}" for all the rest
    Access access;
    Operation* operation;
    QStringList inputs;  // the query's keys for a GET, else the body's; any other is refused
    Payload payload = Payload::json;
};

struct RouteMatch {
    const Route& route;
    QJsonObject path_params;
};

std::optional<RouteMatch> match_route(const HttpRequest& request);
const Route& route_named(const QString& name);  // fatal when there is none

}  // namespace halvorune::stage
