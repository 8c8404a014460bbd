// libswscale, with the context kept for as long as the pictures stay alike. One thread at a time.
#pragma once

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <array>
#include <cstdint>
#include <memory>

namespace halvorune::media {

namespace capture {
class Nv12Buffer;
}

struct ImageShape {
    int width = 0;
    int height = 0;
    AVPixelFormat format = AV_PIX_FMT_NONE;
    bool full_range = false;

    bool operator==(const ImageShape&) const = default;
};

// Planes as libswscale takes them. It owns nothing.
template <typename Byte>
struct ImageView {
    ImageShape shape;
    std::array<Byte*, 4> planes{};
    std::array<int, 4> strides{};
};
using SourceImage = ImageView<const std::uint8_t>;
using TargetImage = ImageView<std::uint8_t>;

// FFmpeg's JPEG formats are given as their plain twins in full range.
SourceImage source_image(const AVFrame& frame);
TargetImage target_image(AVFrame& frame);
TargetImage target_image(capture::Nv12Buffer& buffer);

class Scaler {
public:
    struct Method {
        int algorithm = SWS_BILINEAR;
        int matrix = SWS_CS_ITU709;  // Of both sides.

        bool operator==(const Method&) const = default;
    };

    // False when libswscale can't convert between the two.
    bool convert(const SourceImage& source, const TargetImage& target, Method method);
    // Resamples only when the sizes differ.
    bool to_nv12(const SourceImage& source, capture::Nv12Buffer& buffer, int matrix);

private:
    struct Setup {
        ImageShape source;
        ImageShape target;
        Method method;

        bool operator==(const Setup&) const = default;
    };
    struct ContextFree {
        void operator()(SwsContext* context) const { sws_freeContext(context); }
    };
    using ContextPtr = std::unique_ptr<SwsContext, ContextFree>;

    static ContextPtr make_context(const Setup& setup);

    Setup setup_;
    ContextPtr context_;
};

}  // namespace halvorune::media
