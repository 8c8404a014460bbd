/*
 * Fills in a picture's size, planes or texture, and the owner that keeps them valid. A hardware
 * frame is lent as a texture unless it is full-range or copies are in force; if lending fails, the
 * same frame is copied instead. Software frames go through the converter, and both routes to
 * memory end in `fill_cpu_picture`. Lent textures are counted, because each one withholds a
 * surface from the decoder.
 */
#include "media/codecs/decode/picture_maker.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace halvorune::media {
namespace {

bool is_full_range(const AVFrame& frame) {
    // The YUVJ420P format itself means full range, even when the range field doesn't say so.
    return frame.color_range == AVCOL_RANGE_JPEG || frame.format == AV_PIX_FMT_YUVJ420P;
}

std::string format_name(int format) {
    const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(format));
    return name ? name : "unknown";
}

}  // namespace

std::shared_ptr<void> LivePictures::keep(FramePtr frame, bool hardware) {
    if (!hardware) return frame;
    ++counts_->hardware;
    // The deleter shares the counter, so a picture may be released after this object is gone. It
    // frees the frame before counting down, so the count never falls while the surface is still
    // held.
    return {frame.release(), [counts = counts_](AVFrame* released) {
                av_frame_free(&released);
                --counts->hardware;
            }};
}

PictureMaker::Outcome PictureMaker::fill(Picture& picture, AVFrame& frame, HwBackend* backend) {
    picture.width = frame.width;
    picture.height = frame.height;
    // A back end may be present while the frame was decoded in software, so the frame's own format
    // decides.
    if (backend && frame.format == backend->pixel_format())
        return fill_from_hardware(picture, frame, *backend);
    return fill_from_software(picture, frame);
}

PictureMaker::Outcome PictureMaker::fill_from_hardware(Picture& picture, AVFrame& frame, HwBackend& backend) {
    // The request may come from any thread and is only a flag; it takes effect here, where the
    // plain `cpu_copies_` may be changed.
    if (copies_asked_ && !cpu_copies_) {
        use_cpu_copies();
        log_.note(Note::copies_asked,
                  std::string("handing over CPU copies of the ") + backend.name() + " pictures, as asked");
    }
    const bool full_range = is_full_range(frame);
    if (full_range) {
        log_.note(Note::full_range, "full-range video: handing over CPU copies converted to limited range");
    } else if (!cpu_copies_) {
        // One more would leave the hardware without a surface to decode into.
        if (live_.hardware() >= lent_pictures_) return Outcome::dropped;
        if (hand_over_texture(picture, frame, backend)) return Outcome::ready;
    }

    Conversion copy = converter_.copy_hardware(frame, full_range);
    // Only a failed transfer counts against the hardware. Failing to convert the copy leaves no
    // frame, and just this picture is dropped.
    if (copy.outcome == Conversion::Outcome::transfer_failed) {
        if (copy.error != 0) log_.write("av_hwframe_transfer_data: " + av_error_text(copy.error));
        return Outcome::hardware_unusable;
    }
    return fill_cpu_picture(picture, std::move(copy.frame));
}

bool PictureMaker::hand_over_texture(Picture& picture, AVFrame& frame, HwBackend& backend) {
    HandOver handed = backend.hand_over(frame, picture);
    if (handed.frame) {
        picture.owner = live_.keep(std::move(handed.frame), true);
        return true;
    }
    // No note means that memory ran short, so only this picture is copied and the next may be a
    // texture again. With a note, the change to copies is for good.
    if (!handed.note.empty()) {
        log_.note(Note::copies_fallback, handed.note + "; handing over CPU copies instead");
        use_cpu_copies();
    }
    return false;
}

PictureMaker::Outcome PictureMaker::fill_from_software(Picture& picture, AVFrame& frame) {
    // Format and range are read first, because the conversion may empty the frame.
    const int format = frame.format;
    const bool full_range = is_full_range(frame);
    Conversion conversion = converter_.convert_software(frame, full_range);

    if (conversion.outcome == Conversion::Outcome::converted) {
        log_.note(Note::converting, "converting " + format_name(format) + " pictures to I420");
    } else if (conversion.outcome == Conversion::Outcome::no_converter) {
        log_.note(Note::cannot_convert, "can't convert " + format_name(format) + " pictures; dropping them");
    }
    if (conversion.frame && full_range) {
        log_.note(Note::full_range, "full-range video: converting pictures to limited range");
    }
    return fill_cpu_picture(picture, std::move(conversion.frame));
}

PictureMaker::Outcome PictureMaker::fill_cpu_picture(Picture& picture, FramePtr frame) {
    // Failed conversions from both routes arrive here as a null frame.
    if (!frame) return Outcome::dropped;
    const auto plane = [&](int index) { return Plane{frame->data[index], frame->linesize[index]}; };
    picture.storage = frame->format == AV_PIX_FMT_NV12
                          ? CpuPlanes{PixelFormat::nv12, {plane(0), plane(1)}}
                          : CpuPlanes{PixelFormat::i420, {plane(0), plane(1), plane(2)}};
    // The planes point into this frame's buffers, so they stay valid only as long as the owner
    // does. They are read above, before the frame is moved away.
    picture.owner = live_.keep(std::move(frame), false);
    return Outcome::ready;
}

}  // namespace halvorune::media
