// What no pipeline can avoid: encoding, decoding and drawing the test pattern, each timed alone and paced
// at the frame rate. It draws on the X server that DISPLAY names.
#pragma once

#include "media/capture/capture_source.h"
#include "media/present/presenter.h"

namespace halvorune::bench {

// Medians, in milliseconds a frame.
struct StageCosts {
    double encode = 0;
    double decode = 0;
    double draw = 0;
    double decode_and_draw_cpu = 0;  // The mean processor time, on all of our threads.

    double sum() const { return encode + decode + draw; }
};

StageCosts measure_stage_costs(const media::Mode& mode, media::PixelSize window);

}  // namespace halvorune::bench
