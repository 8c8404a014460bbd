#include "app/screen_table.h"

#include "desktop/screens/control/control_screen.h"
#include "desktop/screens/stream/stream_screen.h"
#include "desktop/screens/watch/watch_screen.h"

namespace halvorune::desktop {

std::span<const ScreenEntry> screen_table() {
    static constexpr ScreenEntry table[] = {
        {"control", control::make_control_screen},
        {"stream", stream::make_stream_screen},
        {"watch", watch::make_watch_screen},
    };
    return table;
}

}  // namespace halvorune::desktop
