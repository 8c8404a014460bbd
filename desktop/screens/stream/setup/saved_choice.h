// The Channel and the source of the last session, kept in the profile's settings. Without a profile
// nothing is kept.
#pragma once

#include "desktop/screens/stream/setup/source_choice.h"

namespace halvorune::desktop::stream {

struct SavedChoice {
    QString channel_id;
    Source source;
};

SavedChoice load_choice(const QString& profile);
void save_choice(const QString& profile, const SavedChoice& choice);

}  // namespace halvorune::desktop::stream
