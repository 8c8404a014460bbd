// What no pipeline can avoid: encoding, decoding and drawing the test pattern, each timed alone and paced
// at the frame rate. It draws on the X server that DISPLAY names.
#pragma once

#include <memory>

#include "media/capture/capture_source.h"
#include "media/present/presenter.h"
#include "media/transport/encoded_frame.h"
#include "tests/support/x_window.h"

namespace halvorune::bench {

// Medians, in milliseconds a frame.
struct StageCosts {
    double encode = 0;
    double decode = 0;
    double draw = 0;
    double decode_and_draw_cpu = 0;  // The mean processor time, on all of our threads.

    double sum() const { return encode + decode + draw; }
};

// Over `frames` frames of each stage.
StageCosts measure_stage_costs(const media::Mode& mode, media::PixelSize window, std::size_t frames = 200);

// The least that a first picture costs: a new decoder given a key frame, and a new surface that draws it.
class FirstPictureCost {
public:
    FirstPictureCost(const media::Mode& mode, media::PixelSize window);

    // In milliseconds.
    double measure();

private:
    media::EncodedFrame key_frame_;
    test::XWindow window_;
};

}  // namespace halvorune::bench
