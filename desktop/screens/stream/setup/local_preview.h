// The capture preview of the setup view, with what has been measured of it. UI thread only.
#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "desktop/screens/stream/setup/preview_meter.h"
#include "media/engine/capture_preview.h"

namespace halvorune::desktop::stream {

class LocalPreview {
public:
    explicit LocalPreview(std::unique_ptr<media::CapturePreview> preview);

    // Closes the preview when `uri` is empty. Asking for what is already shown does nothing.
    void show(const QString& uri);
    // Closes the preview but keeps its measurement. `done` runs on the preview's thread once the device is
    // free.
    void release(std::function<void()> done);

    void measure();
    const PreviewMeter& meter() const { return meter_; }
    bool has_video() const;
    QString error() const;

private:
    std::unique_ptr<media::CapturePreview> preview_;
    QString source_;  // Empty while closed.
    PreviewMeter meter_;
};

}  // namespace halvorune::desktop::stream
