// The dropdown of capture sources, and the button that looks for devices again. UI thread only.
#pragma once

#include "desktop/kit/layout/boxes.h"
#include "desktop/screens/stream/setup/device_list.h"
#include "desktop/screens/stream/setup/source_choice.h"

namespace halvorune::desktop::kit {
class Dropdown;
}

namespace halvorune::desktop::stream {

inline constexpr QLatin1String device_disconnected_text("Device disconnected");

class SourcePicker : public kit::Row {
    Q_OBJECT

public:
    SourcePicker(SourceChoice choice, std::unique_ptr<media::DeviceMonitor> monitor);

    const Source& selected_source() const { return choice_.chosen(); }
    // Why no capture device is offered, when none can be.
    QString devices_unavailable() const { return devices_.unavailable(); }
    void use_source(const QString& uri);

signals:
    void changed();

private:
    void refresh_devices();
    void show_choice();

    SourceChoice choice_;
    DeviceList devices_;
    kit::Dropdown* dropdown_;
    std::vector<Source> shown_entries_;
};

}  // namespace halvorune::desktop::stream
