/*
 * Translates in both directions between Media Foundation's media types and modes. Listing walks a
 * reader's native types through the parser and keeps each mode together with its native index, by
 * which the reader knows that type. The stride is worked out separately, since a mode doesn't
 * include it.
 */
#include "media/capture/mf/media_types.h"

#include <algorithm>

namespace halvorune::media::capture::mf {
namespace {

// Sizes and rates are two 32-bit numbers in one attribute.
struct Pair {
    // Width or the rate's numerator; the other half holds the height or the denominator.
    std::int32_t high = 0;
    std::int32_t low = 0;
};

std::optional<Pair> positive_pair(IMFMediaType& type, const GUID& key) {
    UINT64 packed = 0;
    if (FAILED(type.GetUINT64(key, &packed))) return std::nullopt;
    // 1920×1080 arrives as 1920 in the upper half and 1080 in the lower. A half too large for a
    // signed number turns negative here and is rejected with the zeros, so an accepted rate has no
    // zero denominator.
    const Pair pair{static_cast<std::int32_t>(packed >> 32), static_cast<std::int32_t>(packed)};
    if (pair.high <= 0 || pair.low <= 0) return std::nullopt;
    return pair;
}

UINT64 pack(Pair pair) {
    // The lower half is cast to 32 unsigned bits first, because widening a negative number
    // directly would fill the upper half with ones.
    return static_cast<UINT64>(pair.high) << 32 | static_cast<UINT32>(pair.low);
}

std::optional<PixelFormat> format_of(IMFMediaType& type) {
    GUID major{};
    GUID subtype{};
    if (FAILED(type.GetGUID(MF_MT_MAJOR_TYPE, &major)) || major != MFMediaType_Video ||
        FAILED(type.GetGUID(MF_MT_SUBTYPE, &subtype))) {
        return std::nullopt;
    }
    if (subtype == MFVideoFormat_NV12) return PixelFormat::nv12;
    if (subtype == MFVideoFormat_YUY2) return PixelFormat::yuy2;
    if (subtype == MFVideoFormat_MJPG) return PixelFormat::mjpg;
    return std::nullopt;
}

// Negative for a bottom-up layout, 0 when unknown.
LONG stated_stride(IMFMediaType& type, int width) {
    if (UINT32 stated = 0; SUCCEEDED(type.GetUINT32(MF_MT_DEFAULT_STRIDE, &stated)))
        return static_cast<LONG>(stated);
    GUID subtype{};
    LONG usual = 0;
    if (FAILED(type.GetGUID(MF_MT_SUBTYPE, &subtype)) ||
        FAILED(MFGetStrideForBitmapInfoHeader(subtype.Data1, static_cast<DWORD>(width), &usual))) {
        return 0;
    }
    return usual;
}

}  // namespace

std::optional<Mode> parse_media_type(IMFMediaType& type, bool rate_required) {
    const std::optional<PixelFormat> format = format_of(type);
    const std::optional<Pair> size = positive_pair(type, MF_MT_FRAME_SIZE);
    const std::optional<Pair> stated_rate = positive_pair(type, MF_MT_FRAME_RATE);
    // A rate of zero counts as missing too, because positive_pair rejects it.
    if (!format || !size || (rate_required && !stated_rate)) return std::nullopt;
    const Pair rate = stated_rate.value_or(Pair{0, 1});
    return Mode{size->high, size->low, rate.high, rate.low, *format};
}

ComPtr<IMFMediaType> make_media_type(const GUID& subtype, const Mode& mode) {
    ComPtr<IMFMediaType> type;
    if (FAILED(MFCreateMediaType(type.put())) || FAILED(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video)) ||
        FAILED(type->SetGUID(MF_MT_SUBTYPE, subtype)) ||
        FAILED(type->SetUINT64(MF_MT_FRAME_SIZE, pack({mode.width, mode.height}))) ||
        FAILED(type->SetUINT64(MF_MT_FRAME_RATE, pack({mode.fps_num, mode.fps_den})))) {
        return {};
    }
    return type;
}

std::vector<NativeMode> list_native_modes(IMFSourceReader& reader) {
    std::vector<NativeMode> modes;
    ComPtr<IMFMediaType> type;
    // Ends at the first index that the reader refuses, which is normally the one after the last
    // type.
    for (DWORD index = 0; SUCCEEDED(reader.GetNativeMediaType(video_stream, index, type.put())); ++index) {
        const std::optional<Mode> mode = parse_media_type(*type, true);
        // The first of several equal modes wins. Types that are skipped still advance the index:
        // NV12 at 0, an unsupported format at 1 and YUY2 at 2 give two entries, with indices 0 and
        // 2.
        if (mode && std::ranges::find(modes, *mode, &NativeMode::mode) == modes.end())
            modes.push_back({*mode, index});
    }
    return modes;
}

std::vector<Mode> modes_of(const std::vector<NativeMode>& native_modes) {
    std::vector<Mode> modes(native_modes.size());
    std::ranges::transform(native_modes, modes.begin(), &NativeMode::mode);
    return modes;
}

std::int32_t stride_of(IMFMediaType& type, const Mode& mode) {
    if (mode.format == PixelFormat::mjpg) return 0;
    // A stride that is negative or unknown falls through to tightly packed rows. YUY2 has two
    // bytes a pixel, so a width of 1280 gives 2560, while NV12's luma plane gives 1280.
    if (const LONG stated = stated_stride(type, mode.width); stated > 0) return stated;
    return mode.format == PixelFormat::yuy2 ? 2 * mode.width : mode.width;
}

}  // namespace halvorune::media::capture::mf
