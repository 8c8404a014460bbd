/*
 * Turns decoded frames into NV12 or I420 in memory, doing as little as it can. Hardware frames are
 * first transferred to NV12, and software frames that already fit are moved without copying.
 * Full-range video goes through lookup tables that squeeze each sample, and libswscale is used
 * only for layouts that the presenter doesn't take.
 */
#include "media/codecs/decode/picture_converter.h"

#include "platform/d3d11va.h"

namespace halvorune::media {
namespace {

using Outcome = Conversion::Outcome;
using RangeTable = std::array<std::uint8_t, 256>;

constexpr RangeTable squeeze_into(int lowest, int highest) {
    RangeTable table{};
    for (int value = 0; value < 256; ++value) {
        // Adding 127 rounds to the nearest value. For luma, 128 gives 16 + (219 * 128 + 127) / 255
        // = 126.
        table[value] = static_cast<std::uint8_t>(lowest + ((highest - lowest) * value + 127) / 255);
    }
    return table;
}

constexpr RangeTable limited_luma = squeeze_into(16, 235);
// Neutral chroma stays neutral: 128 maps to 128.
constexpr RangeTable limited_chroma = squeeze_into(16, 240);

// Where the samples of one of Y, Cb and Cr lie.
struct Component {
    const std::uint8_t* first;
    std::ptrdiff_t stride;
    std::ptrdiff_t step;
};

Component component_of(const AVFrame& frame, int index) {
    // NV12 interleaves Cb and Cr in its second plane, so index 1 starts at byte 0, index 2 at byte
    // 1, and both step by 2.
    if (index > 0 && frame.format == AV_PIX_FMT_NV12)
        return {frame.data[1] + index - 1, frame.linesize[1], 2};
    return {frame.data[index], frame.linesize[index], 1};
}

// From any 8-bit 4:2:0 frame into an I420 one, which may be the same.
void limit_range(const AVFrame& source, AVFrame& target) {
    for (int index = 0; index < 3; ++index) {
        const bool luma = index == 0;
        const RangeTable& table = luma ? limited_luma : limited_chroma;
        // Chroma has half the columns, rounded up: a width of 5 has 3.
        const int columns = luma ? target.width : (target.width + 1) / 2;
        const int rows = luma ? target.height : (target.height + 1) / 2;
        // Working in place is fine, because then each sample is read just before it is written to
        // the same spot.
        const Component component = component_of(source, index);

        for (std::ptrdiff_t row = 0; row < rows; ++row) {
            const std::uint8_t* from = component.first + row * component.stride;
            std::uint8_t* to = target.data[index] + row * target.linesize[index];
            for (int column = 0; column < columns; ++column)
                to[column] = table[from[column * component.step]];
        }
    }
}

bool presenter_takes(int format) {
    return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_NV12;
}

}  // namespace

Conversion PictureConverter::copy_hardware(const AVFrame& frame, bool to_limited) {
    FramePtr copy(av_frame_alloc());
    // The error stays 0 here, which tells the caller that FFmpeg has nothing to report.
    if (!copy) return {.outcome = Outcome::transfer_failed};
    // Tells FFmpeg which format to transfer into; it allocates the planes itself.
    copy->format = AV_PIX_FMT_NV12;
    if (const int result = platform::av_hwframe_transfer_data(copy.get(), &frame, 0); result < 0) {
        return {.outcome = Outcome::transfer_failed, .error = result};
    }
    if (to_limited) return to_i420(*copy, true);
    return {.frame = std::move(copy)};
}

Conversion PictureConverter::convert_software(AVFrame& frame, bool to_limited) {
    if (to_limited || !presenter_takes(frame.format)) return to_i420(frame, to_limited);

    FramePtr holder(av_frame_alloc());
    if (!holder) return {.outcome = Outcome::no_memory};
    // Leaves the caller's frame blank, so its format and range must be read beforehand.
    av_frame_move_ref(holder.get(), &frame);
    return {.frame = std::move(holder)};
}

Conversion PictureConverter::to_i420(const AVFrame& frame, bool to_limited) {
    FramePtr i420 = allocate_picture(AV_PIX_FMT_YUV420P, frame.width, frame.height);
    if (!i420) return {.outcome = Outcome::no_memory};
    i420->color_range = AVCOL_RANGE_MPEG;

    SourceImage source = source_image(frame);
    // The tables can read both layouts directly, so one pass changes range and layout together.
    if (to_limited && presenter_takes(source.shape.format)) {
        limit_range(frame, *i420);
        return {Outcome::copied, std::move(i420)};
    }

    // Only the layout changes here; the range is the tables' business.
    source.shape.full_range = false;
    if (!scaler_.convert(source, target_image(*i420), {SWS_BILINEAR}))
        return {.outcome = Outcome::no_converter};
    // The scaler left the range alone, so the samples are squeezed exactly once.
    if (to_limited) limit_range(*i420, *i420);
    return {Outcome::converted, std::move(i420)};
}

}  // namespace halvorune::media
