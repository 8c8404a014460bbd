// Where things go in a presenter's window, in device pixels.
#pragma once

#include <chrono>
#include <optional>

#include "media/present/presenter.h"
#include "platform/drawing_surface.h"

namespace halvorune::media {

using platform::Rect;

// The largest centred rectangle with the picture's aspect.
Rect fit_picture(PixelSize picture, PixelSize window);

// Nothing for an overlay whose buffer does not hold what it claims.
std::optional<Rect> place_overlay(const OverlayBitmap& overlay, PixelSize window);

// The watermark drifts through the whole picture, so that no crop is safe from it for long. Each code takes
// a course of its own.
Rect place_watermark(PixelSize mark, Rect picture, std::uint32_t code, std::chrono::nanoseconds time);

}  // namespace halvorune::media
