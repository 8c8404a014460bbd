/*
 * Reads and writes the choice as three separate settings; the setup view saves it when a session
 * has begun.
 */
#include "desktop/screens/stream/setup/saved_choice.h"

#include "desktop/core/profile.h"

namespace halvorune::desktop::stream {

SavedChoice load_choice(const QString& profile) {
    const auto read = [&](const char* key) { return read_setting(settings_file(profile), key).toString(); };
    // Only the uri and the name are filled in. The source's presence isn't stored, so it comes
    // back at its default, whatever it was when saved.
    return {.channel_id = read(setting::stream_channel_id),
            .source = {.uri = read(setting::stream_source), .name = read(setting::stream_source_name)}};
}

void save_choice(const QString& profile, const SavedChoice& choice) {
    write_settings(settings_file(profile), {{setting::stream_channel_id, choice.channel_id},
                                            {setting::stream_source, choice.source.uri},
                                            {setting::stream_source_name, choice.source.name}});
}

}  // namespace halvorune::desktop::stream
