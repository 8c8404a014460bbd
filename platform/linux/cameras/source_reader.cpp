// The source reader over a virtual camera. It has one stream, and where converters are allowed it decodes an
// MJPG mode into NV12 or YUY2 when asked for one of those, as Media Foundation does.

#include <mutex>
#include <system_error>

#include "platform/linux/cameras/attributes.h"
#include "platform/linux/cameras/camera_stream.h"
#include "platform/linux/cameras/jpeg_decoder.h"

using namespace halvorune::platform;

namespace {

UINT64 pack(int high, int low) {
    return static_cast<UINT64>(high) << 32 | static_cast<UINT32>(low);
}

IMFMediaType* new_media_type(const CameraMode& mode) {
    IMFMediaType* type = new Attributes<IMFMediaType>;
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, mode.subtype);
    type->SetUINT64(MF_MT_FRAME_SIZE, pack(mode.width, mode.height));
    type->SetUINT64(MF_MT_FRAME_RATE, pack(mode.fps_num, mode.fps_den));
    // Drivers state it for some formats and not for others.
    if (mode.subtype == MFVideoFormat_NV12)
        type->SetUINT32(MF_MT_DEFAULT_STRIDE, static_cast<UINT32>(mode.width));
    return type;
}

// The decoder's output: full range, as JPEG is.
IMFMediaType* new_decoded_type(const CameraMode& mode, const Decoding& decoding) {
    CameraMode output = mode;
    output.subtype = decoding.output;
    if (decoding.grown) output.height = decoded_rows(decoding.output, mode.height);
    IMFMediaType* type = new_media_type(output);
    type->SetUINT32(MF_MT_VIDEO_NOMINAL_RANGE, MFNominalRange_0_255);
    return type;
}

bool describes(IMFMediaType& type, const CameraMode& mode) {
    GUID subtype;
    UINT64 size = 0;
    UINT64 rate = 0;
    type.GetGUID(MF_MT_SUBTYPE, &subtype);
    type.GetUINT64(MF_MT_FRAME_SIZE, &size);
    type.GetUINT64(MF_MT_FRAME_RATE, &rate);
    return subtype == mode.subtype && size == pack(mode.width, mode.height) &&
           rate == pack(mode.fps_num, mode.fps_den);
}

class SourceReader final : public ComObject<IMFSourceReader> {
public:
    SourceReader(CameraSource& source, IMFAttributes& settings) : source_(&source) {
        void* callback = nullptr;
        settings.GetUnknown(MF_SOURCE_READER_ASYNC_CALLBACK, IID_IMFSourceReaderCallback, &callback);
        callback_ = ComPtr<IMFSourceReaderCallback>::adopt(static_cast<IMFSourceReaderCallback*>(callback));
        settings.GetUINT32(MF_SOURCE_READER_DISCONNECT_MEDIASOURCE_ON_SHUTDOWN, &leaves_source_running_);
        settings.GetUINT32(MF_READWRITE_DISABLE_CONVERTERS, &converters_disabled_);
    }

    ~SourceReader() override {
        if (!leaves_source_running_) source_->Shutdown();
    }

    HRESULT SetStreamSelection(DWORD /*stream*/, BOOL selected) override {
        const std::lock_guard lock(mutex_);
        selected_ = selected != 0;
        return S_OK;
    }

    HRESULT GetNativeMediaType(DWORD /*stream*/, DWORD index, IMFMediaType** type) override {
        const std::lock_guard lock(mutex_);
        if (index == MF_SOURCE_READER_CURRENT_TYPE_INDEX) index = current_;
        if (index >= modes().size()) return MF_E_NO_MORE_TYPES;
        *type = new_media_type(modes()[index]);
        return S_OK;
    }

    HRESULT GetCurrentMediaType(DWORD stream, IMFMediaType** type) override {
        {
            const std::lock_guard lock(mutex_);
            if (decoding_ && current_ < modes().size()) {
                *type = new_decoded_type(modes()[current_], *decoding_);
                return S_OK;
            }
        }
        return GetNativeMediaType(stream, MF_SOURCE_READER_CURRENT_TYPE_INDEX, type);
    }

    // As on Windows, asking for a format that the camera has of its own switches it to that mode, and
    // failing that, one that a decoder makes of an MJPG mode of the same size and rate.
    HRESULT SetCurrentMediaType(DWORD /*stream*/, DWORD* /*reserved*/, IMFMediaType* type) override {
        const std::lock_guard lock(mutex_);
        if (stream_) return MF_E_INVALIDREQUEST;
        for (DWORD index = 0; index < modes().size(); ++index) {
            if (!describes(*type, modes()[index])) continue;
            current_ = index;
            decoding_.reset();
            return S_OK;
        }
        GUID output;
        if (converters_disabled_ || FAILED(type->GetGUID(MF_MT_SUBTYPE, &output)) ||
            (output != MFVideoFormat_NV12 && output != MFVideoFormat_YUY2)) {
            return MF_E_INVALIDMEDIATYPE;
        }
        for (DWORD index = 0; index < modes().size(); ++index) {
            CameraMode decoded = modes()[index];
            if (decoded.subtype != MFVideoFormat_MJPG) continue;
            decoded.subtype = output;
            if (!describes(*type, decoded)) continue;
            current_ = index;
            decoding_ = std::make_shared<Decoding>(output);
            return S_OK;
        }
        return MF_E_INVALIDMEDIATYPE;
    }

    HRESULT ReadSample(DWORD /*stream*/, DWORD /*control*/, DWORD* /*actual_stream*/, DWORD* /*flags*/,
                       LONGLONG* /*time*/, IMFSample** /*sample*/) override {
        if (!source_->usable()) return MF_E_SHUTDOWN;
        const std::lock_guard lock(mutex_);
        if (!callback_ || !selected_ || modes().empty()) return MF_E_INVALIDREQUEST;
        try {
            if (!stream_) stream_.emplace(source_, modes()[current_], callback_, decoding_);
        } catch (const std::system_error&) {
            return MF_E_HW_MFT_FAILED_START_STREAMING;
        }
        stream_->request();
        return S_OK;
    }

private:
    const std::vector<CameraMode>& modes() const { return source_->camera().modes; }

    const ComPtr<CameraSource> source_;
    ComPtr<IMFSourceReaderCallback> callback_;
    UINT32 leaves_source_running_ = 0;
    UINT32 converters_disabled_ = 0;

    std::mutex mutex_;
    bool selected_ = true;
    DWORD current_ = 0;
    std::shared_ptr<Decoding> decoding_;  // Null while the camera's own format is delivered.
    std::optional<CameraStream> stream_;  // From the first request on.
};

}  // namespace

HRESULT MFCreateSourceReaderFromMediaSource(IMFMediaSource* source, IMFAttributes* settings,
                                            IMFSourceReader** reader) {
    auto& camera = *static_cast<CameraSource*>(source);
    if (!camera.usable()) return MF_E_SHUTDOWN;
    *reader = new SourceReader(camera, *settings);
    return S_OK;
}
