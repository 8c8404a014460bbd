// The source reader over a virtual camera. It has one stream and converts nothing, so MJPG stays MJPG.

#include <mutex>
#include <system_error>

#include "platform/linux/cameras/attributes.h"
#include "platform/linux/cameras/camera_stream.h"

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
        return GetNativeMediaType(stream, MF_SOURCE_READER_CURRENT_TYPE_INDEX, type);
    }

    // As on Windows, asking for a format that the camera has of its own switches it to that mode.
    HRESULT SetCurrentMediaType(DWORD /*stream*/, DWORD* /*reserved*/, IMFMediaType* type) override {
        const std::lock_guard lock(mutex_);
        if (stream_) return MF_E_INVALIDREQUEST;
        for (DWORD index = 0; index < modes().size(); ++index) {
            if (!describes(*type, modes()[index])) continue;
            current_ = index;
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
            if (!stream_) stream_.emplace(source_, modes()[current_], callback_);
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

    std::mutex mutex_;
    bool selected_ = true;
    DWORD current_ = 0;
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
