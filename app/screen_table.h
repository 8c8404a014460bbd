// The screens that the program has. The shell knows them only from here.
#pragma once

#include <span>

#include "desktop/shell/screen.h"

namespace halvorune::desktop {

std::span<const ScreenEntry> screen_table();

}  // namespace halvorune::desktop
