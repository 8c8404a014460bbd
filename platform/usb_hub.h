// Asking a USB hub about one of its ports. Callable from any thread.
#pragma once

#ifdef _WIN32
#include <windows.h>
// After windows.h, which they need.
#include <usbioctl.h>
#include <winioctl.h>
#else

#include "platform/process.h"

inline constexpr DWORD GENERIC_WRITE = 0x40000000;
inline constexpr DWORD FILE_SHARE_WRITE = 2;
inline constexpr DWORD OPEN_EXISTING = 3;

// Only a hub's path opens.
HANDLE CreateFileW(const WCHAR* path, DWORD access, DWORD sharing, void* security, DWORD disposition,
                   DWORD flags, HANDLE model);
BOOL DeviceIoControl(HANDLE device, DWORD request, void* in, DWORD in_size, void* out, DWORD out_size,
                     DWORD* returned, void* overlapped);
BOOL CloseHandle(HANDLE handle);

inline constexpr DWORD IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX = 1;
inline constexpr DWORD IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX_V2 = 2;

enum USB_DEVICE_SPEED { UsbLowSpeed, UsbFullSpeed, UsbHighSpeed, UsbSuperSpeed };

struct USB_PIPE_INFO {
    BYTE unused[11];
};

struct [[gnu::packed]] USB_NODE_CONNECTION_INFORMATION_EX {
    ULONG ConnectionIndex;
    BYTE Speed;
};

struct USB_NODE_CONNECTION_INFORMATION_EX_V2 {
    ULONG ConnectionIndex;
    ULONG Length;
    struct {
        ULONG ul;
    } SupportedUsbProtocols;
    struct {
        ULONG DeviceIsOperatingAtSuperSpeedOrHigher : 1;
        ULONG DeviceIsOperatingAtSuperSpeedPlusOrHigher : 1;
    } Flags;
};

#endif
