#include "app/screen_table.h"

#include <vector>

namespace halvorune::desktop {

std::span<const ScreenEntry> screen_table() {
    static const std::vector<ScreenEntry> table{};
    return table;
}

}  // namespace halvorune::desktop
