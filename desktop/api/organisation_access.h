// What a screen needs to ask the service about one organisation. UI thread only.
#pragma once

#include <QJsonObject>

#include <functional>

#include "desktop/api/api_client.h"

namespace halvorune::desktop::api {

struct OrganisationAccess {
    ApiClient& client;
    QString organisation_id;
    // A refusal is often the first sign that the member's role has changed.
    std::function<void()> on_forbidden;

    // `others`, with the organisation's id.
    QJsonObject params(QJsonObject others = {}) const {
        others["organisation_id"] = organisation_id;
        return others;
    }

    void check_forbidden(const ApiError& error) const {
        if (error.status == http_status::forbidden && on_forbidden) on_forbidden();
    }
};

}  // namespace halvorune::desktop::api
