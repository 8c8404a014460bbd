// The Configuration Manager: the tree of devices, and word of those that come and go. Callable from any
// thread. On Linux the tree holds the virtual cameras.
#pragma once

#include <string>

#ifdef _WIN32
// After windows.h, which they need; initguid.h first of them, so that the property keys and interface
// classes are defined where they are used. In this order, which clang-format would sort.
// clang-format off
#include <windows.h>
#include <initguid.h>
#include <cfgmgr32.h>
#include <devpkey.h>
#include <ks.h>
#include <ksmedia.h>
#include <usbiodef.h>
// clang-format on

// What MinGW-w64's headers lack, as the Windows SDK declares it; its libraries have it.
extern "C" {
CMAPI CONFIGRET WINAPI CM_Register_Notification(PCM_NOTIFY_FILTER pFilter, PVOID pContext,
                                                PCM_NOTIFY_CALLBACK pCallback,
                                                PHCMNOTIFICATION pNotifyContext);
CMAPI CONFIGRET WINAPI CM_Unregister_Notification(HCMNOTIFICATION NotifyContext);
CMAPI CONFIGRET WINAPI CM_Get_Device_Interface_PropertyW(LPCWSTR pszDeviceInterface,
                                                         const DEVPROPKEY* PropertyKey,
                                                         DEVPROPTYPE* PropertyType, PBYTE PropertyBuffer,
                                                         PULONG PropertyBufferSize, ULONG ulFlags);
extern const GUID KSCATEGORY_VIDEO_CAMERA;
}
#else

#include "platform/com.h"

using CONFIGRET = DWORD;
inline constexpr CONFIGRET CR_SUCCESS = 0;
inline constexpr CONFIGRET CR_NO_SUCH_DEVNODE = 0x0D;
inline constexpr CONFIGRET CR_FAILURE = 0x13;
inline constexpr CONFIGRET CR_BUFFER_SMALL = 0x1A;
inline constexpr CONFIGRET CR_NO_SUCH_VALUE = 0x25;

inline constexpr GUID KSCATEGORY_VIDEO_CAMERA{500};
inline constexpr GUID KSCATEGORY_VIDEO{501};
inline constexpr GUID GUID_DEVINTERFACE_USB_HUB{502};

// The tree

using DEVINST = DWORD;
using DEVPROPKEY = GUID;
using DEVPROPTYPE = ULONG;

inline constexpr DEVPROPKEY DEVPKEY_Device_InstanceId{503};
inline constexpr DEVPROPKEY DEVPKEY_Device_Address{504};  // Of a USB device: its port on the hub.
inline constexpr DEVPROPTYPE DEVPROP_TYPE_UINT32 = 0x07;
inline constexpr DEVPROPTYPE DEVPROP_TYPE_STRING = 0x12;
inline constexpr ULONG MAX_DEVICE_ID_LEN = 200;
inline constexpr ULONG CM_GET_DEVICE_INTERFACE_LIST_PRESENT = 0;

// Sizes are in bytes and capacities in characters.
CONFIGRET CM_Get_Device_Interface_PropertyW(const WCHAR* link, const DEVPROPKEY* key, DEVPROPTYPE* type,
                                            BYTE* value, ULONG* size, ULONG flags);
CONFIGRET CM_Get_DevNode_PropertyW(DEVINST node, const DEVPROPKEY* key, DEVPROPTYPE* type, BYTE* value,
                                   ULONG* size, ULONG flags);
CONFIGRET CM_Locate_DevNodeW(DEVINST* node, WCHAR* id, ULONG flags);
CONFIGRET CM_Get_Parent(DEVINST* parent, DEVINST node, ULONG flags);
CONFIGRET CM_Get_Device_IDW(DEVINST node, WCHAR* id, ULONG capacity, ULONG flags);
// Each path ends in a zero, and so does the list.
CONFIGRET CM_Get_Device_Interface_ListW(GUID* interface_class, WCHAR* id, WCHAR* paths, ULONG capacity,
                                        ULONG flags);

// Notifications

enum CM_NOTIFY_FILTER_TYPE { CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE };
enum CM_NOTIFY_ACTION { CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL, CM_NOTIFY_ACTION_DEVICEINTERFACEREMOVAL };

struct CM_NOTIFY_FILTER {
    DWORD cbSize;
    CM_NOTIFY_FILTER_TYPE FilterType;
    struct {
        struct {
            GUID ClassGuid;
        } DeviceInterface;
    } u;
};

struct CM_NOTIFY_EVENT_DATA;
using HCMNOTIFICATION = struct CM_NOTIFICATION*;
using PCM_NOTIFY_CALLBACK = DWORD (*)(HCMNOTIFICATION notification, void* context, CM_NOTIFY_ACTION action,
                                      CM_NOTIFY_EVENT_DATA* data, DWORD size);

// The callback runs on a thread of the layer.
CONFIGRET CM_Register_Notification(CM_NOTIFY_FILTER* filter, void* context, PCM_NOTIFY_CALLBACK callback,
                                   HCMNOTIFICATION* notification);
// Waits for a running callback, so not to be called from one.
CONFIGRET CM_Unregister_Notification(HCMNOTIFICATION notification);

#endif

namespace halvorune::platform {

// Why devices that come and go can't be reported here, so that they are only seen when the list is asked
// for again; empty where `CM_Register_Notification` works.
std::string device_notifications_missing();

}  // namespace halvorune::platform
