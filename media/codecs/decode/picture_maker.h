// Makes a `Picture` of each decoded frame: a texture slice or the frame's own planes where it can, which
// copies nothing, and else a copy in memory. On the decoder's thread, unless said otherwise.
#pragma once

#include <atomic>

#include "media/codecs/decode/decoder_log.h"
#include "media/codecs/decode/hw_backend.h"
#include "media/codecs/decode/picture_converter.h"

namespace halvorune::media {

// Keeps a picture's frame alive for as long as the picture is held, on any thread and past the decoder's end.
class LivePictures {
public:
    std::shared_ptr<void> keep(FramePtr frame, bool hardware);
    // Texture pictures that are still held.
    std::int32_t hardware() const { return counts_->hardware; }

private:
    struct Counts {
        std::atomic<std::int32_t> hardware = 0;
    };

    std::shared_ptr<Counts> counts_ = std::make_shared<Counts>();
};

class PictureMaker {
public:
    enum class Outcome : std::uint8_t {
        ready,
        dropped,
        hardware_unusable,  // Its surfaces can be neither handed over nor copied.
    };

    PictureMaker(DecoderLog& log, std::int32_t lent_pictures) : log_(log), lent_pictures_(lent_pictures) {}

    // Sets the picture's storage and owner. The frame may be emptied. The back end may be null.
    Outcome fill(Picture& picture, AVFrame& frame, HwBackend* backend);

    // Both are for good. Any thread may ask.
    void ask_for_cpu_copies() { copies_asked_ = true; }
    void use_cpu_copies() { cpu_copies_ = true; }

private:
    Outcome fill_from_hardware(Picture& picture, AVFrame& frame, HwBackend& backend);
    Outcome fill_from_software(Picture& picture, AVFrame& frame);
    bool hand_over_texture(Picture& picture, AVFrame& frame, HwBackend& backend);
    Outcome fill_cpu_picture(Picture& picture, FramePtr frame);

    DecoderLog& log_;
    std::int32_t lent_pictures_;
    PictureConverter converter_;
    LivePictures live_;
    std::atomic<bool> copies_asked_ = false;
    bool cpu_copies_ = false;
};

}  // namespace halvorune::media
