#include "app/screen_table.h"

#include <vector>

#include "desktop/screens/stream/stream_screen.h"

namespace halvorune::desktop {

std::span<const ScreenEntry> screen_table() {
    static const std::vector<ScreenEntry> table{
        {"stream", stream::make_stream_screen},
    };
    return table;
}

}  // namespace halvorune::desktop
