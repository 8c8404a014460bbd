// Looking at a running program from outside: through /proc, and through its X server.
#pragma once

#include <QRect>

#include <optional>
#include <vector>

#include "tests/support/pattern_reader.h"
#include "tests/support/studio.h"
#include "tests/support/x_window.h"

namespace halvorune::bench {

struct Usage {
    double cpu_ms = 0;
    double resident_mb = 0;
    double threads = 0;
    double descriptors = 0;
};

Usage usage_of(test::Program& program);
// Of one core, over that time, while the stage is served.
double cpu_percent(test::Program& program, std::chrono::milliseconds time);

// Clicks the row of the Channel panel, counted from 0, in a Viewer's window.
void tick_channel(const test::Studio& studio, int row);

class ScreenObserver {
public:
    using Bars = test::ShownBars;
    struct Sight {
        QRect place;
        Bars bars = Bars::absent;
        std::optional<test::Screenshot> damage;  // The whole tile, when the bars were damaged.
    };

    explicit ScreenObserver(const std::string& display);
    ~ScreenObserver();
    ScreenObserver(const ScreenObserver&) = delete;
    ScreenObserver& operator=(const ScreenObserver&) = delete;

    // The mapped native children of the top-level windows, which are the video tiles.
    std::vector<QRect> video_windows() const;
    // What a row across the test pattern's bars holds in each video tile. The server serves nobody else
    // meanwhile, so that no tile moves between its place and its pixels being read.
    std::vector<Sight> look() const;
    int count(Bars bars) const;

private:
    std::vector<std::uint32_t> children(std::uint32_t window) const;

    xcb_connection_t* const connection_;
    const std::uint32_t root_;
};

}  // namespace halvorune::bench
