/*
 * Lists the video capture devices through Media Foundation, opens one by its symbolic link, reads
 * its native modes and reports arrivals and removals through the Configuration Manager. The link
 * in lower case is a device's identity throughout. Opening lists the devices anew and activates
 * the match, so no activation object is kept between calls. The free functions rely on their
 * caller to hold the runtime, while the enumerator class acquires it itself.
 */
#include "media/capture/mf/enumerator.h"

#include <span>
#include <stdexcept>

#include "media/capture/mf/media_types.h"
#include "media/capture/mf/runtime.h"
#include "platform/configuration_manager.h"

namespace halvorune::media::capture::mf {
namespace {

struct TaskMemoryFree {
    void operator()(void* memory) const { CoTaskMemFree(memory); }
};
template <typename T>
using TaskMemory = std::unique_ptr<T, TaskMemoryFree>;

HRESULT enumerate(std::vector<ComPtr<IMFActivate>>& devices) {
    ComPtr<IMFAttributes> filter;
    IMFActivate** found = nullptr;
    UINT32 count = 0;
    HRESULT result = MFCreateAttributes(filter.put(), 1);
    if (SUCCEEDED(result)) {
        result = filter->SetGUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE,
                                 MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_GUID);
    }
    if (SUCCEEDED(result)) result = MFEnumDeviceSources(filter.get(), &found, &count);

    // The array comes from the COM task allocator and each element carries a reference that the
    // caller must release. The owner frees the array, and adopt is handed the references. After a
    // failure before or in the listing call there is nothing to walk, since the pointer is null
    // and the count 0.
    const TaskMemory<IMFActivate*> array(found);
    for (IMFActivate* device : std::span(found, count)) devices.push_back(ComPtr<IMFActivate>::adopt(device));
    return result;
}

// Empty when it can't be read.
WideString text_of(IMFActivate& device, const GUID& key) {
    WCHAR* text = nullptr;
    UINT32 length = 0;
    if (FAILED(device.GetAllocatedString(key, &text, &length))) return {};
    const TaskMemory<WCHAR> owner(text);
    // The text is copied into the result before `owner` frees the original.
    return {text, length};
}

WideString link_of(IMFActivate& device) {
    return text_of(device, MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_SYMBOLIC_LINK);
}

class MfEnumerator final : public DeviceEnumerator {
public:
    ~MfEnumerator() override {
        // Unregistering waits for callbacks that are still running, so none can reach this object
        // once the loop is done. For the same reason the enumerator must not be destroyed from
        // inside its own change callback, which would wait for itself.
        for (const HCMNOTIFICATION notification : notifications_) CM_Unregister_Notification(notification);
    }

    // The runtime is kept from the first listing on: starting and shutting it down each time costs more than
    // the listing, and a shutdown waits for whatever a reader left running.
    std::vector<EnumeratedDevice> list() override {
        std::string error;
        // A failed attempt leaves the pointer null, so the next listing tries again.
        if (!runtime_) runtime_ = acquire_runtime(error);
        std::vector<ComPtr<IMFActivate>> found;
        if (!runtime_ || !succeeded(enumerate(found), "MFEnumDeviceSources failed", error)) {
            throw std::runtime_error(error);
        }
        std::vector<EnumeratedDevice> devices;
        for (const auto& device : found) {
            const WideString link = link_of(*device);
            // Without a link there is no identifier by which the device could be opened later.
            if (link.empty()) continue;
            devices.push_back({.id = ascii_lower(to_utf8(link)),
                               .name = to_utf8(text_of(*device, MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME)),
                               .link_speed = usb_link_speed(link)});
        }
        return devices;
    }

    std::optional<std::vector<Mode>> modes(const std::string& id, bool& refused) override {
        refused = false;
        std::string unused_error;
        // Its own hold on the runtime, so probing doesn't depend on an earlier listing. It is
        // declared before the source and therefore let go after it.
        const auto runtime = acquire_runtime(unused_error);
        if (!runtime) return std::nullopt;
        HRESULT failure = S_OK;
        const ComPtr<IMFMediaSource> source = open_media_source(id, unused_error, &failure);
        // Only a failed activation sets `failure`. A device that isn't connected, or a listing
        // that failed, leaves it at S_OK and so doesn't count as refused.
        refused = failure == E_ACCESSDENIED;
        if (!source) return std::nullopt;

        std::optional<std::vector<Mode>> modes = modes_of_source(*source, unused_error);
        // Releasing a media source isn't enough: whoever activated it has to shut it down, whether
        // or not its modes could be read.
        source->Shutdown();
        return modes;
    }

    // Cameras announce themselves in the first class, capture cards often only in the second.
    bool watch(std::function<void()> on_change) override {
        // Stored before anything is registered, because the first notification can arrive on
        // another thread while this loop is still running.
        on_change_ = std::move(on_change);
        if (!platform::device_notifications_missing().empty()) return false;
        for (const GUID& interface_class : {KSCATEGORY_VIDEO_CAMERA, KSCATEGORY_VIDEO}) {
            CM_NOTIFY_FILTER filter{};
            filter.cbSize = sizeof filter;
            filter.FilterType = CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE;
            filter.u.DeviceInterface.ClassGuid = interface_class;
            HCMNOTIFICATION notification = nullptr;
            // One successful registration is enough to report true. A device that appears in both
            // classes triggers the callback once for each.
            if (CM_Register_Notification(&filter, this, on_notification, &notification) == CR_SUCCESS) {
                notifications_.push_back(notification);
            }
        }
        return !notifications_.empty();
    }

private:
    static DWORD on_notification(HCMNOTIFICATION /*notification*/, void* self, CM_NOTIFY_ACTION action,
                                 CM_NOTIFY_EVENT_DATA* /*data*/, DWORD /*size*/) {
        // Other actions are ignored. The callback gets no hint of which device changed, so its
        // receiver has to list again.
        if (action == CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL ||
            action == CM_NOTIFY_ACTION_DEVICEINTERFACEREMOVAL) {
            static_cast<MfEnumerator*>(self)->on_change_();
        }
        return ERROR_SUCCESS;
    }

    std::shared_ptr<Runtime> runtime_;
    std::function<void()> on_change_;
    std::vector<HCMNOTIFICATION> notifications_;
};

}  // namespace

std::unique_ptr<DeviceEnumerator> make_mf_enumerator() {
    return std::make_unique<MfEnumerator>();
}

ComPtr<IMFMediaSource> open_media_source(const std::string& link, std::string& error, HRESULT* failure) {
    std::vector<ComPtr<IMFActivate>> devices;
    if (!succeeded(enumerate(devices), "can't list the capture devices", error)) return {};

    // Both sides are lowered before comparing, so the caller may pass the link in whatever case it
    // has.
    const std::string id = ascii_lower(link);
    for (const auto& device : devices) {
        if (ascii_lower(to_utf8(link_of(*device))) != id) continue;
        void* source = nullptr;
        const HRESULT activated = device->ActivateObject(IID_IMFMediaSource, &source);
        if (!succeeded(activated, "can't open the capture device", error)) {
            // Gives the caller the exact code, from which a denied access can be told apart from a
            // device that is busy or broken.
            if (failure) *failure = activated;
            return {};
        }
        return ComPtr<IMFMediaSource>::adopt(static_cast<IMFMediaSource*>(source));
    }
    error = "the capture device isn't connected: " + id;
    return {};
}

std::optional<std::vector<Mode>> modes_of_source(IMFMediaSource& source, std::string& error) {
    ComPtr<IMFAttributes> settings;
    ComPtr<IMFSourceReader> reader;
    HRESULT result = MFCreateAttributes(settings.put(), 2);
    // Only the device's own types are wanted, so the reader needs no format conversion.
    if (SUCCEEDED(result)) result = settings->SetUINT32(MF_READWRITE_DISABLE_CONVERTERS, true);
    // By default a source reader shuts its source down when it goes. With this it merely lets go,
    // and the source stays usable, and the caller's to shut down, after the temporary reader here
    // is destroyed.
    if (SUCCEEDED(result))
        result = settings->SetUINT32(MF_SOURCE_READER_DISCONNECT_MEDIASOURCE_ON_SHUTDOWN, true);
    if (SUCCEEDED(result))
        result = MFCreateSourceReaderFromMediaSource(&source, settings.get(), reader.put());
    if (!succeeded(result, "can't read the capture device's modes", error)) return std::nullopt;
    return modes_of(list_native_modes(*reader));
}

}  // namespace halvorune::media::capture::mf
