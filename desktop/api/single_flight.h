// Keeps reads of one thing from overlapping: however often it is asked for while one runs, exactly one more
// follows.
#pragma once

#include <utility>

namespace halvorune::desktop::api {

class SingleFlight {
public:
    // False when a read is running already; the wish is then remembered.
    [[nodiscard]] bool begin() {
        again_ = running_;
        return !std::exchange(running_, true);
    }

    // True when another read was asked for meanwhile.
    [[nodiscard]] bool end() {
        running_ = false;
        return std::exchange(again_, false);
    }

private:
    bool running_ = false;
    bool again_ = false;
};

}  // namespace halvorune::desktop::api
