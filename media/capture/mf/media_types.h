// Between Media Foundation's media types and our modes. The caller holds the runtime.
#pragma once

#include <optional>
#include <vector>

#include "media/capture/capture_source.h"
#include "platform/com_ptr.h"
#include "platform/media_foundation.h"

namespace halvorune::media::capture::mf {

using platform::ComPtr;

inline constexpr auto video_stream = static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM);

struct NativeMode {
    Mode mode;
    DWORD native_index = 0;
};

// Nothing unless it is NV12, YUY2 or MJPG video with a size. A missing rate is 0/1 where that is allowed.
std::optional<Mode> parse_media_type(IMFMediaType& type, bool rate_required);

// Empty on failure.
ComPtr<IMFMediaType> make_media_type(const GUID& subtype, const Mode& mode);

// Each mode once, in the device's order.
std::vector<NativeMode> list_native_modes(IMFSourceReader& reader);
std::vector<Mode> modes_of(const std::vector<NativeMode>& native_modes);

// Bytes a row in the first plane of samples of that type; 0 for MJPG.
std::int32_t stride_of(IMFMediaType& type, const Mode& mode);

}  // namespace halvorune::media::capture::mf
