#include "bench/programs/observers.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <ctime>

#include "bench/report.h"

namespace halvorune::bench {
namespace {

template <typename T>
auto owned(T* reply) {
    return std::unique_ptr<T, decltype(&std::free)>(reply, std::free);
}

double status_number(const QByteArray& status, const QByteArray& name) {
    return std::strtod(status.constData() + status.indexOf(name) + name.size(), nullptr);
}

// Holds every other client off while it lives.
class ServerGrab {
public:
    explicit ServerGrab(xcb_connection_t* connection) : connection_(connection) {
        xcb_grab_server(connection_);
    }
    ~ServerGrab() {
        xcb_ungrab_server(connection_);
        xcb_flush(connection_);
    }
    ServerGrab(const ServerGrab&) = delete;
    ServerGrab& operator=(const ServerGrab&) = delete;

private:
    xcb_connection_t* const connection_;
};

}  // namespace

Usage usage_of(test::Program& program) {
    const auto pid = static_cast<pid_t>(program.process().processId());
    const QDir proc(QString("/proc/%1").arg(pid));
    QFile file(proc.filePath("status"));
    clockid_t clock = 0;
    timespec cpu{};
    if (!file.open(QIODevice::ReadOnly) || clock_getcpuclockid(pid, &clock) != 0 ||
        clock_gettime(clock, &cpu) != 0) {
        throw std::runtime_error("the program has gone:\n" + program.log().right(4000).toStdString());
    }
    const QByteArray status = file.readAll();
    return {.cpu_ms = 1e3 * static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) / 1e6,
            .resident_mb = status_number(status, "VmRSS:") / 1024,
            .threads = status_number(status, "Threads:"),
            .descriptors =
                static_cast<double>(QDir(proc.filePath("fd"))
                                        .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                                        .size())};
}

double cpu_percent(test::Program& program, std::chrono::milliseconds time) {
    const auto start = std::chrono::steady_clock::now();
    const double before = usage_of(program).cpu_ms;
    test::serve_for(time);
    return 100 * (usage_of(program).cpu_ms - before) / milliseconds_since(start);
}

void tick_channel(const test::Studio& studio, int row) {
    constexpr int first_row_y = 180, row_pitch = 62;
    studio.click(150, first_row_y + row * row_pitch);
}

ScreenObserver::ScreenObserver(const std::string& display)
    : connection_(xcb_connect(display.c_str(), nullptr)),
      root_(xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root) {}

ScreenObserver::~ScreenObserver() {
    xcb_disconnect(connection_);
}

std::vector<std::uint32_t> ScreenObserver::children(std::uint32_t window) const {
    const auto tree = owned(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
    if (!tree) return {};
    const xcb_window_t* first = xcb_query_tree_children(tree.get());
    return {first, first + tree->children_len};
}

std::vector<QRect> ScreenObserver::video_windows() const {
    const auto screen =
        owned(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, root_), nullptr));
    if (!screen) return {};
    const QRect on_screen(0, 0, screen->width, screen->height);
    std::vector<QRect> places;
    for (const std::uint32_t top_level : children(root_)) {
        const auto window =
            owned(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, top_level), nullptr));
        if (!window) continue;
        for (const std::uint32_t child : children(top_level)) {
            const auto state = owned(xcb_get_window_attributes_reply(
                connection_, xcb_get_window_attributes(connection_, child), nullptr));
            const auto place =
                owned(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, child), nullptr));
            if (!state || state->map_state != XCB_MAP_STATE_VIEWABLE || !place) continue;
            // Only what the screen shows can be read back, and a child's place is its parent's.
            const QRect shown =
                QRect(place->x, place->y, place->width, place->height).translated(window->x, window->y) &
                on_screen;
            if (shown.width() > 2 * test::frame_edge) places.push_back(shown);
        }
    }
    return places;
}

std::vector<ScreenObserver::Sight> ScreenObserver::look() const {
    const ServerGrab grab(connection_);
    std::vector<Sight> sights;
    for (const QRect place : video_windows()) {
        const int width = place.width() - 2 * test::frame_edge;
        const test::Screenshot row = test::grab(connection_, root_, place.x() + test::frame_edge,
                                                place.y() + place.height() / 7, {width, 1});
        Sight& sight = sights.emplace_back(Sight{place, test::judge_shown_bars(row.bgra, place.width())});
        if (sight.bars == Bars::damaged) {
            sight.damage =
                test::grab(connection_, root_, place.x(), place.y(), {place.width(), place.height()});
        }
    }
    return sights;
}

int ScreenObserver::count(Bars bars) const {
    return static_cast<int>(std::ranges::count(look(), bars, &Sight::bars));
}

}  // namespace halvorune::bench
