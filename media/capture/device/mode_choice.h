// Which of a device's modes to open it in. Pure functions.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "media/capture/capture_source.h"

namespace halvorune::media::capture {

// First the size: the nearest to the request, else the largest up to 1920x1080 that reaches the frame rate.
// Then the rate: the nearest to the request, else the highest up to 60. Last the format: NV12, YUY2, MJPG.
std::optional<Mode> choose_mode(std::span<const Mode> modes, const SourceSpec& spec);

// "30" or "29.97".
std::string fps_text(const Mode& mode);

}  // namespace halvorune::media::capture
