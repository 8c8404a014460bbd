// Starting up, making attribute stores, and listing and activating the virtual cameras.

#include "platform/media_foundation.h"

#include "platform/linux/cameras/attributes.h"
#include "platform/linux/cameras/camera_source.h"

using namespace halvorune::platform;

namespace {

// Keeps the path of the camera's file and not its modes, so that activation reads the file again
// and sees what changed since the listing. The attributes stay as they were listed.
class CameraActivation final : public Attributes<IMFActivate> {
public:
    explicit CameraActivation(const VirtualCamera& camera) : file_(camera.file) {
        SetString(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_SYMBOLIC_LINK, camera.link.c_str());
        if (!camera.name.empty()) SetString(MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME, camera.name.c_str());
    }

    HRESULT ActivateObject(const IID& iid, void** object) override {
        if (iid != IID_IMFMediaSource) return E_NOINTERFACE;
        // The file may have gone since the enumeration, and the caller then gets an error and no
        // object.
        std::optional<VirtualCamera> camera = read_camera(file_);
        if (!camera) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        // Windows lists a camera that its privacy settings refuse, and refuses it here.
        if (camera->denied) return E_ACCESSDENIED;
        *object = static_cast<IMFMediaSource*>(new CameraSource(std::move(*camera)));
        return S_OK;
    }

private:
    std::filesystem::path file_;
};

}  // namespace

namespace {

constexpr std::chrono::seconds longest_shutdown_wait{3};

}  // namespace

void PlatformHolds::hold() {
    const std::lock_guard lock(mutex_);
    ++held_;
}

// One call can give back several holds. The count changes under the mutex, so that a waiter can't
// miss it between testing the count and going to sleep.
void PlatformHolds::release(int count) {
    {
        const std::lock_guard lock(mutex_);
        held_ -= count;
    }
    changed_.notify_all();
}

// False when something is still held after the longest wait.
bool PlatformHolds::wait_for_none(std::chrono::milliseconds longest) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, longest, [this] { return held_ == 0; });
}

int PlatformHolds::held() {
    const std::lock_guard lock(mutex_);
    return held_;
}

HRESULT MFStartup(ULONG /*version*/, DWORD /*flags*/) {
    ++media_foundation_startups;
    ++media_foundation_starts;
    return S_OK;
}

HRESULT MFShutdown() {
    // Only the shutdown that brings the count to zero waits: after two startups, the first
    // shutdown returns directly. The wait is bounded, and running out of time doesn't change the
    // result.
    if (--media_foundation_startups == 0) platform_holds().wait_for_none(longest_shutdown_wait);
    return S_OK;
}

HRESULT MFCreateAttributes(IMFAttributes** attributes, UINT32 /*room*/) {
    *attributes = new Attributes<IMFAttributes>;
    return S_OK;
}

HRESULT MFCreateMediaType(IMFMediaType** type) {
    *type = new Attributes<IMFMediaType>;
    return S_OK;
}

HRESULT MFGetStrideForBitmapInfoHeader(DWORD fourcc, DWORD width, LONG* stride) {
    // A luma row of NV12 has one byte a pixel and a row of YUY2 two, so a width of 1280 gives 1280
    // or 2560.
    if (fourcc != MFVideoFormat_NV12.Data1 && fourcc != MFVideoFormat_YUY2.Data1)
        return MF_E_INVALIDMEDIATYPE;
    *stride = static_cast<LONG>(fourcc == MFVideoFormat_YUY2.Data1 ? 2 * width : width);
    return S_OK;
}

HRESULT MFEnumDeviceSources(IMFAttributes* filter, IMFActivate*** devices, UINT32* count) {
    if (media_foundation_startups <= 0) return MF_E_SHUTDOWN;
    GUID kind;
    filter->GetGUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE, &kind);
    if (kind != MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_GUID) return E_INVALIDARG;

    const std::vector<VirtualCamera> cameras = list_cameras();
    *count = 0;
    *devices = static_cast<IMFActivate**>(CoTaskMemAlloc((cameras.size() + 1) * sizeof(void*)));
    // The spare element keeps the size above zero when there are no cameras: malloc may answer
    // zero bytes with null, which would count as a failure here.
    if (!*devices) return E_FAIL;
    for (const VirtualCamera& camera : cameras) (*devices)[(*count)++] = new CameraActivation(camera);
    return S_OK;
}

// The virtual cameras need nothing installed.
std::string halvorune::platform::media_foundation_missing() {
    return {};
}
