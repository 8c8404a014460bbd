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

constexpr int frame_edge = 8;    // Pixels that a tile's border may cover.
constexpr int blurred_edge = 4;  // Pixels that scaling may mix between two bars.
constexpr int black_bar = 7;

struct Run {
    int bar;
    int length;
};

// The threshold lies beyond what the watermark adds or takes away, and above a dimmed picture.
std::vector<Run> runs_of(const std::uint8_t* bgra, int width) {
    constexpr int bar_by_rgb[] = {black_bar, 6, 3, 2, 5, 4, 1, 0};
    std::vector<Run> runs;
    for (const std::uint8_t* pixel = bgra; pixel < bgra + 4 * width; pixel += 4) {
        const int bar = bar_by_rgb[(pixel[2] > 110) << 2 | (pixel[1] > 110) << 1 | (pixel[0] > 110)];
        if (runs.empty() || runs.back().bar != bar) runs.push_back({bar, 0});
        ++runs.back().length;
    }
    std::erase_if(runs, [](Run run) { return run.length < blurred_edge; });
    return runs;
}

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
    std::vector<QRect> places;
    for (const std::uint32_t top_level : children(root_)) {
        for (const std::uint32_t child : children(top_level)) {
            const auto place =
                owned(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, child), nullptr));
            if (place && place->width > 1)
                places.emplace_back(place->x, place->y, place->width, place->height);
        }
    }
    return places;
}

ScreenObserver::Bars ScreenObserver::bars_in(QRect place) const {
    place.adjust(frame_edge, 0, -frame_edge, 0);
    const auto request = xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, place.x(),
                                       place.y() + place.height() / 7, place.width(), 1, ~0U);
    const auto row = owned(xcb_get_image_reply(connection_, request, nullptr));
    if (!row) return Bars::absent;

    const auto runs = runs_of(xcb_get_image_data(row.get()), place.width());
    if (std::ranges::all_of(runs, [](Run run) { return run.bar == black_bar; })) return Bars::absent;
    const double bar_width = (place.width() + 2.0 * frame_edge) / 8;
    for (std::size_t i = 1; i < runs.size(); ++i) {
        const bool is_cut = i + 1 == runs.size();
        if (runs[i].bar != (runs[i - 1].bar + 1) % 8) return Bars::damaged;
        if (!is_cut && std::abs(runs[i].length - bar_width) > 2 * blurred_edge) return Bars::damaged;
    }
    return runs.size() >= 8 ? Bars::whole : Bars::damaged;
}

int ScreenObserver::count(Bars bars) const {
    return static_cast<int>(
        std::ranges::count_if(video_windows(), [&](QRect place) { return bars_in(place) == bars; }));
}

}  // namespace halvorune::bench
