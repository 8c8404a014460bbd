// How a fuzz target reports a broken promise.
#pragma once

#include <cstdlib>

namespace halvorune::test {

inline void require(bool holds) {
    if (!holds) std::abort();
}

}  // namespace halvorune::test
