#include "desktop/shell/workspace/organisation_rules.h"

#include <algorithm>

#include "desktop/core/profile.h"

namespace halvorune::desktop::shell {

std::optional<Organisation> find_organisation(const QList<Organisation>& organisations, const QString& id) {
    const auto found = std::ranges::find(organisations, id, &Organisation::id);
    if (id.isEmpty() || found == organisations.end()) return std::nullopt;
    return *found;
}

QString choose_organisation(const QList<Organisation>& organisations, const QStringList& preferred) {
    for (const QString& id : preferred) {
        if (find_organisation(organisations, id)) return id;
    }
    const auto best = std::ranges::max_element(organisations, {}, [](const Organisation& organisation) {
        const bool active = !organisation.deactivated;
        return std::pair(active, active && organisation.role != api::Role::viewer);
    });
    return best == organisations.end() ? QString() : best->id;
}

QString remembered_organisation(const QString& profile) {
    return read_setting(settings_file(profile), setting::organisation).toString();
}

void remember_organisation(const QString& profile, const QString& id) {
    write_setting(settings_file(profile), setting::organisation, id);
}

}  // namespace halvorune::desktop::shell
