// A virtual camera's picture as a Media Foundation sample.
#pragma once

#include "platform/com_ptr.h"
#include "platform/linux/cameras/colour_bars.h"
#include "platform/media_foundation.h"

namespace halvorune::platform {

// Drivers differ in how their buffers can be locked, and so do the formats here: NV12 has both kinds of 2D
// lock, YUY2 only the older, and MJPG none. The time is in units of 100 ns.
ComPtr<IMFSample> make_camera_sample(CameraPicture picture, const GUID& subtype, LONGLONG time);

}  // namespace halvorune::platform
