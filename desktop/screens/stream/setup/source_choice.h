// The rules of the capture-source dropdown: what it offers, and which entry is chosen as devices come and
// go. A chosen device that is absent keeps its place, so that it is picked up again when it returns.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

#include "media/capture/device_monitor.h"

namespace halvorune::desktop::stream {

enum class Presence : std::uint8_t {
    present,
    unknown,  // A device, before the first listing.
    disconnected,
};

struct Source {
    QString uri;
    QString name;
    Presence presence = Presence::present;

    bool operator==(const Source&) const = default;
};

class SourceChoice {
public:
    // `autopilot_source` is offered besides the devices and the test pattern, unless it is empty.
    SourceChoice(Source wanted, QString autopilot_source);

    void set_devices(const std::vector<media::ListedDevice>& devices);
    // Anything that is neither offered nor a device gives way to the first entry.
    void choose(const QString& uri);

    // The devices, the chosen one if it is absent, then the test sources. Never empty.
    const std::vector<Source>& entries() const { return entries_; }
    const Source& chosen() const { return chosen_; }

private:
    void settle();

    QString autopilot_source_;
    std::vector<Source> devices_;
    bool devices_listed_ = false;
    std::vector<Source> entries_;
    Source chosen_;
};

}  // namespace halvorune::desktop::stream
