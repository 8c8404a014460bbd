#include "desktop/screens/control/room.h"

#include "desktop/api/session.h"
#include "desktop/core/launch_config.h"
#include "desktop/services/media_factory.h"

namespace halvorune::desktop::control {

Room::Room(AppContext& context, Options given)
    : app(context), options(std::move(given)), organisation_id(context.config.organisation_id) {
    if (!options.make_presenter)
        options.make_presenter = [&media = app.media] { return media.make_presenter(); };
}

QJsonObject Room::with_organisation(const QString& key, const QString& value) const {
    QJsonObject params{{"organisation_id", organisation_id}};
    if (!key.isEmpty()) params.insert(key, value);
    return params;
}

void Room::report_forbidden(const api::ApiError& error) const {
    if (error.status == api::http_status::forbidden && options.on_forbidden) options.on_forbidden();
}

bool Room::is_at_least(api::Role role) const {
    return app.session.role_in(organisation_id) >= role;
}

}  // namespace halvorune::desktop::control
