/*
 * Keeps the list of offered sources and the chosen one in step. A new device listing and a new
 * choice both end in `settle`, which rebuilds the list from the last devices and then looks the
 * chosen URI up in it. The chosen source therefore has an entry in the list after each change.
 */
#include "desktop/screens/stream/setup/source_choice.h"

#include <algorithm>

#include "base/find.h"

namespace halvorune::desktop::stream {
namespace {

constexpr QLatin1String file_scheme("file:");
constexpr QLatin1String pattern_scheme("pattern:");
constexpr QLatin1String pattern_name("Test pattern");

bool is_device(const QString& uri) {
    return !uri.isEmpty() && !uri.startsWith(file_scheme) && !uri.startsWith(pattern_scheme);
}

// Order matters: the first entry is what `settle` falls back to, so listed devices come before
// test footage, and footage before the pattern.
std::vector<Source> build_source_choices(std::vector<Source> choices, const QString& autopilot_source) {
    if (autopilot_source.startsWith(file_scheme)) choices.push_back({autopilot_source, "Test footage"});
    choices.push_back({pattern_scheme, pattern_name});
    if (!autopilot_source.isEmpty() && !find_by(choices, &Source::uri, autopilot_source))
        choices.push_back({autopilot_source, is_device(autopilot_source) ? autopilot_source : pattern_name});
    return choices;
}

}  // namespace

SourceChoice::SourceChoice(Source wanted, QString autopilot_source)
    : autopilot_source_(std::move(autopilot_source)), chosen_(std::move(wanted)) {
    settle();
}

void SourceChoice::set_devices(const std::vector<media::ListedDevice>& devices) {
    devices_.clear();
    for (const media::ListedDevice& device : devices)
        devices_.push_back({QString::fromStdString(device.uri), QString::fromStdString(device.name)});
    devices_listed_ = true;
    settle();
}

void SourceChoice::choose(const QString& uri) {
    if (uri == chosen_.uri) return;
    chosen_ = {.uri = uri};
    settle();
}

void SourceChoice::settle() {
    entries_ = build_source_choices(devices_, autopilot_source_);
    if (const Source* offered = find_by(entries_, &Source::uri, chosen_.uri)) {
        // The whole entry is copied, so a device that returns gets its listed name and `present`
        // again.
        chosen_ = *offered;
        return;
    }
    // A remembered URI may come without a name: "cam:left" is shown as "left". With no text after
    // a colon the name stays empty, and the choice falls back.
    if (chosen_.name.isEmpty()) chosen_.name = chosen_.uri.section(':', 1);
    if (!is_device(chosen_.uri) || chosen_.name.isEmpty()) {
        chosen_ = entries_.front();
        return;
    }
    chosen_.presence = devices_listed_ ? Presence::disconnected : Presence::unknown;
    // `entries_` begins with the devices, so with two of them the absent one lands at index 2,
    // ahead of the test sources.
    entries_.insert(entries_.begin() + std::ssize(devices_), chosen_);
}

}  // namespace halvorune::desktop::stream
