// Looking at a running program from outside: through /proc, and through its X server.
#pragma once

#include <QRect>

#include <vector>

#include "tests/support/studio.h"

struct xcb_connection_t;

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
    explicit ScreenObserver(const std::string& display);
    ~ScreenObserver();
    ScreenObserver(const ScreenObserver&) = delete;
    ScreenObserver& operator=(const ScreenObserver&) = delete;

    // The native children of the top-level windows, which are the video tiles.
    std::vector<QRect> video_windows() const;
    // What a row across the test pattern's bars holds in that place of the screen.
    enum class Bars { absent, whole, damaged };  // A dimmed picture counts as absent.
    Bars bars_in(QRect place) const;
    int count(Bars bars) const;  // Of the video windows.

private:
    std::vector<std::uint32_t> children(std::uint32_t window) const;

    xcb_connection_t* const connection_;
    const std::uint32_t root_;
};

}  // namespace halvorune::bench
