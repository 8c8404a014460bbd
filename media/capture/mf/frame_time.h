// When a sample was captured, on the steady clock. A pure rule.
#pragma once

#include <cstdint>
#include <optional>

#include "media/capture/mf/reader.h"

namespace halvorune::media::capture::mf {

// The device's own timestamp when that is recent. Else the sample's stream time plus `stream_offset`, which
// is kept at the smallest delay seen, so that frames keep the device's spacing and none lies in the future.
// Else now.
std::int64_t frame_time(std::optional<std::int64_t>& stream_offset, const SampleView& sample,
                        std::int64_t now_ns);

}  // namespace halvorune::media::capture::mf
