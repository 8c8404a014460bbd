/*
 * Narrows a device's modes step by step: unusable ones go first, then one size is settled, and
 * among the modes of that size the rate and the format decide. Each step ranks modes by a cost,
 * often a tuple whose later members break ties; a minus sign makes the larger value win.
 */
#include "media/capture/device/mode_choice.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <vector>

namespace halvorune::media::capture {
namespace {

using Modes = std::vector<Mode>;

constexpr int preferred_width = 1920;
constexpr int preferred_height = 1080;
constexpr double least_wanted_rate = 25;
constexpr double rate_tolerance = 0.99;  // So that 29.97 passes for 30.
// About 60.6, so a rate slightly above 60 still counts as 60.
constexpr double highest_wanted_rate = 60 / rate_tolerance;

constexpr std::array formats_by_preference{PixelFormat::nv12, PixelFormat::yuy2, PixelFormat::mjpg};

std::ptrdiff_t format_rank(const Mode& mode) {
    // Ranks run from 0 to 2; a format not in the array gets 3, which `usable` rejects.
    return std::ranges::find(formats_by_preference, mode.format) - formats_by_preference.begin();
}

double rate(const Mode& mode) {
    return static_cast<double>(mode.fps_num) / mode.fps_den;
}

std::int64_t area(const Mode& mode) {
    return std::int64_t{mode.width} * mode.height;
}

bool usable(const Mode& mode) {
    // The check on `fps_den` lets `rate` divide without a test of its own in the later steps.
    return format_rank(mode) < std::ssize(formats_by_preference) && mode.width > 0 && mode.height > 0 &&
           mode.fps_num > 0 && mode.fps_den > 0;
}

template <typename Predicate>
Modes those(std::span<const Mode> modes, Predicate wanted) {
    Modes kept;
    std::ranges::copy_if(modes, std::back_inserter(kept), wanted);
    return kept;
}

// The first of the cheapest.
template <typename Cost>
Mode cheapest(const Modes& modes, Cost cost) {
    // The list must not be empty, as the end iterator can't be dereferenced; the callers see to
    // that.
    return *std::ranges::min_element(modes, {}, cost);
}

Mode nearest_size(const Modes& modes, const SourceSpec& spec) {
    // A side that wasn't requested adds nothing. For 1280x720, 640x480 is 640 + 240 = 880 away and
    // 1920x1080 is 640 + 360 = 1000, so the smaller wins.
    const auto distance = [](std::int64_t have, int want) { return want > 0 ? std::abs(have - want) : 0; };
    return cheapest(modes, [&](const Mode& mode) {
        return std::tuple(distance(mode.width, spec.width) + distance(mode.height, spec.height), -area(mode));
    });
}

Mode default_size(const Modes& modes, double wanted_rate) {
    Modes eligible =
        those(modes, [&](const Mode& mode) { return rate(mode) >= rate_tolerance * wanted_rate; });
    // If no mode is fast enough, size alone decides. With 25 wanted the limit is 24.75, which 24
    // fails.
    if (eligible.empty()) eligible = modes;

    const Modes fitting = those(eligible, [](const Mode& mode) {
        return mode.width <= preferred_width && mode.height <= preferred_height;
    });
    // Every eligible mode exceeds the preferred size, so the smallest is the closest to it.
    if (fitting.empty()) return cheapest(eligible, area);
    return cheapest(fitting, [](const Mode& mode) { return std::tuple(-area(mode), -mode.width); });
}

Mode nearest_rate(const Modes& modes, double wanted) {
    return cheapest(modes, [&](const Mode& mode) {
        // At equal distance the faster wins: for 30, 35 beats 25.
        return std::tuple(std::abs(rate(mode) - wanted), -rate(mode), format_rank(mode));
    });
}

Mode default_rate(const Modes& modes) {
    return cheapest(modes, [](const Mode& mode) {
        const bool too_fast = rate(mode) > highest_wanted_rate;
        // False sorts before true, so rates within the limit come first, the highest leading: 60
        // out of 30, 60 and 120. If all are too fast, the slowest wins: 90 out of 90 and 120.
        return std::tuple(too_fast, too_fast ? rate(mode) : -rate(mode), format_rank(mode));
    });
}

}  // namespace

std::optional<Mode> choose_mode(std::span<const Mode> modes, const SourceSpec& spec) {
    const Modes candidates = those(modes, usable);
    if (candidates.empty()) return std::nullopt;

    const bool rate_requested = spec.fps_num > 0;
    const double wanted_rate = rate_requested ? rate(apply_request({}, spec)) : least_wanted_rate;
    const Mode size = spec.width > 0 || spec.height > 0 ? nearest_size(candidates, spec)
                                                        : default_size(candidates, wanted_rate);
    const Modes of_size = those(
        candidates, [&](const Mode& mode) { return mode.width == size.width && mode.height == size.height; });
    return rate_requested ? nearest_rate(of_size, wanted_rate) : default_rate(of_size);
}

std::string fps_text(const Mode& mode) {
    if (mode.fps_den <= 0) return "0";
    if (mode.fps_num % mode.fps_den == 0) return std::to_string(mode.fps_num / mode.fps_den);
    // Not printf, whose decimal point follows the locale.
    const long long hundredths = std::llround(mode.fps_num * 100.0 / mode.fps_den);
    // 30000/1001 gives 2997 and so "29.97"; 2405 needs the extra zero to become "24.05" and not
    // "24.5".
    return std::to_string(hundredths / 100) + (hundredths % 100 < 10 ? ".0" : ".") +
           std::to_string(hundredths % 100);
}

}  // namespace halvorune::media::capture
