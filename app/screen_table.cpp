#include "app/screen_table.h"

#include "desktop/screens/channels/channels_screen.h"
#include "desktop/screens/control/control_screen.h"
#include "desktop/screens/history/history_screen.h"
#include "desktop/screens/stream/stream_screen.h"
#include "desktop/screens/team/team_screen.h"
#include "desktop/screens/viewers/viewers_screen.h"
#include "desktop/screens/watch/watch_screen.h"

namespace halvorune::desktop {

std::span<const ScreenEntry> screen_table() {
    static constexpr ScreenEntry table[] = {
        {"channels", channels::make_channels_screen},
        {"control", control::make_control_screen},
        {"history", history::make_history_screen},
        {"stream", stream::make_stream_screen},
        {"team", team::make_team_screen},
        {"viewers", viewers::make_viewers_screen},
        {"watch", watch::make_watch_screen},
    };
    return table;
}

}  // namespace halvorune::desktop
