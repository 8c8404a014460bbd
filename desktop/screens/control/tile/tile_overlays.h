// A tile's view as the images that its presenter lays over the picture. UI thread only.
#pragma once

#include "desktop/kit/video/overlays.h"
#include "desktop/screens/control/tile/tile_view.h"

namespace halvorune::desktop::control {

// From the bottom up: the veil of a preview, the status pill, the warning of a weak uplink, the notice.
kit::Overlays overlay_images(const View& view, media::PixelSize size, double device_pixel_ratio);

}  // namespace halvorune::desktop::control
