#include "desktop/screens/stream/setup/saved_choice.h"

#include <QSettings>

#include "desktop/core/profile.h"

namespace halvorune::desktop::stream {

SavedChoice load_choice(const QString& profile) {
    if (profile.isEmpty()) return {};
    const QSettings settings(settings_file(profile), QSettings::IniFormat);
    return {.channel_id = settings.value(setting::stream_channel_id).toString(),
            .source = {.uri = settings.value(setting::stream_source).toString(),
                       .name = settings.value(setting::stream_source_name).toString()}};
}

void save_choice(const QString& profile, const SavedChoice& choice) {
    if (profile.isEmpty()) return;
    QSettings settings(settings_file(profile), QSettings::IniFormat);
    settings.setValue(setting::stream_channel_id, choice.channel_id);
    settings.setValue(setting::stream_source, choice.source.uri);
    settings.setValue(setting::stream_source_name, choice.source.name);
}

}  // namespace halvorune::desktop::stream
