// The watermark's image: eight white digits with a dark edge, which read on light and on dark video. The
// digits are strokes of our own, so that no font can be swapped for an empty one.
#pragma once

#include "media/present/presenter.h"

namespace halvorune::media {

// Sized for the picture, as shown, that it wanders in.
OverlayBitmap render_watermark(Watermark watermark, PixelSize picture);

}  // namespace halvorune::media
