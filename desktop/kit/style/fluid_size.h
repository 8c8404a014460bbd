// A length that follows the width of its container.
#pragma once

#include <algorithm>
#include <cmath>

namespace halvorune::desktop::kit {

struct FluidSize {
    int min = 0;
    double percent = 0;
    int max = 0;

    int at(int width) const {
        return std::clamp(static_cast<int>(std::lround(width * percent / 100)), min, std::max(min, max));
    }
};

}  // namespace halvorune::desktop::kit
