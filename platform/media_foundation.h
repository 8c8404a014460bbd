// What capture uses of Media Foundation: listing devices, their media types, and the source reader.
// On Linux the devices are virtual cameras (linux/cameras/virtual_camera.h).
#pragma once

#ifdef _WIN32
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>

// Not in MinGW-w64's headers nor its mfuuid; its value is the Windows SDK's.
inline constexpr GUID MFSampleExtension_DeviceTimestamp = {
    0x8f3e35e7, 0x2dcd, 0x4887, {0x86, 0x22, 0x2a, 0x58, 0xba, 0xa6, 0x52, 0xb0}};
#else

#include "platform/com.h"

inline constexpr ULONG MF_VERSION = 0x00020070;
inline constexpr DWORD MFSTARTUP_LITE = 1;

// Counted: Media Foundation runs until every start has had its shutdown.
HRESULT MFStartup(ULONG version, DWORD flags);
HRESULT MFShutdown();

inline constexpr auto MF_E_INVALIDREQUEST = static_cast<HRESULT>(0xC00D36B2);
inline constexpr auto MF_E_INVALIDMEDIATYPE = static_cast<HRESULT>(0xC00D36B4);
inline constexpr auto MF_E_NO_MORE_TYPES = static_cast<HRESULT>(0xC00D36B9);
inline constexpr auto MF_E_ATTRIBUTENOTFOUND = static_cast<HRESULT>(0xC00D36E6);
inline constexpr auto MF_E_HW_MFT_FAILED_START_STREAMING = static_cast<HRESULT>(0xC00D3704);
inline constexpr auto MF_E_END_OF_STREAM = static_cast<HRESULT>(0xC00D3E84);
inline constexpr auto MF_E_SHUTDOWN = static_cast<HRESULT>(0xC00D3E85);
inline constexpr auto MF_E_VIDEO_RECORDING_DEVICE_INVALIDATED = static_cast<HRESULT>(0xC00D3EA2);
inline constexpr auto MF_E_VIDEO_RECORDING_DEVICE_PREEMPTED = static_cast<HRESULT>(0xC00D3EA3);

// Attributes

struct IMFAttributes : IUnknown {
    virtual HRESULT GetUINT32(const GUID& key, UINT32* value) = 0;
    virtual HRESULT GetUINT64(const GUID& key, UINT64* value) = 0;
    virtual HRESULT GetGUID(const GUID& key, GUID* value) = 0;
    // The caller frees the text with CoTaskMemFree.
    virtual HRESULT GetAllocatedString(const GUID& key, WCHAR** text, UINT32* length) = 0;
    virtual HRESULT GetUnknown(const GUID& key, const IID& iid, void** object) = 0;
    virtual HRESULT SetUINT32(const GUID& key, UINT32 value) = 0;
    virtual HRESULT SetUINT64(const GUID& key, UINT64 value) = 0;
    virtual HRESULT SetGUID(const GUID& key, const GUID& value) = 0;
    virtual HRESULT SetString(const GUID& key, const WCHAR* text) = 0;
    virtual HRESULT SetUnknown(const GUID& key, IUnknown* object) = 0;
};

HRESULT MFCreateAttributes(IMFAttributes** attributes, UINT32 room);

// Media types

inline constexpr GUID MF_MT_MAJOR_TYPE{100};
inline constexpr GUID MF_MT_SUBTYPE{101};
inline constexpr GUID MF_MT_FRAME_SIZE{102};  // Width in the upper half, height in the lower.
inline constexpr GUID MF_MT_FRAME_RATE{103};  // Numerator in the upper half, denominator in the lower.
inline constexpr GUID MF_MT_DEFAULT_STRIDE{104};
inline constexpr GUID MF_MT_SAMPLE_SIZE{105};
inline constexpr GUID MF_MT_VIDEO_NOMINAL_RANGE{107};
inline constexpr GUID MFMediaType_Video{106};
inline constexpr GUID MFVideoFormat_NV12{'N' | 'V' << 8 | '1' << 16 | '2' << 24};
inline constexpr GUID MFVideoFormat_YUY2{'Y' | 'U' << 8 | 'Y' << 16 | '2' << 24};
inline constexpr GUID MFVideoFormat_MJPG{'M' | 'J' << 8 | 'P' << 16 | 'G' << 24};

enum MFNominalRange { MFNominalRange_Unknown = 0, MFNominalRange_0_255 = 1, MFNominalRange_16_235 = 2 };

struct IMFMediaType : IMFAttributes {};

HRESULT MFCreateMediaType(IMFMediaType** type);
HRESULT MFGetStrideForBitmapInfoHeader(DWORD fourcc, DWORD width, LONG* stride);

// Devices

inline constexpr GUID MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE{200};
inline constexpr GUID MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_GUID{201};
inline constexpr GUID MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_SYMBOLIC_LINK{202};
inline constexpr GUID MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME{203};
inline constexpr IID IID_IMFMediaSource{204};

struct IMFMediaSource : IUnknown {
    virtual HRESULT Shutdown() = 0;
};

struct IMFActivate : IMFAttributes {
    virtual HRESULT ActivateObject(const IID& iid, void** object) = 0;
};

// The caller releases each device, and frees the array with CoTaskMemFree.
HRESULT MFEnumDeviceSources(IMFAttributes* filter, IMFActivate*** devices, UINT32* count);

// Samples

inline constexpr GUID MFSampleExtension_DeviceTimestamp{300};
inline constexpr GUID MFSampleExtension_Discontinuity{301};
inline constexpr IID IID_IMF2DBuffer{302};
inline constexpr IID IID_IMF2DBuffer2{303};

enum MF2DBuffer_LockFlags { MF2DBuffer_LockFlags_Read = 1 };

struct IMFMediaBuffer : IUnknown {
    virtual HRESULT Lock(BYTE** data, DWORD* capacity, DWORD* length) = 0;
    virtual HRESULT Unlock() = 0;
};

struct IMF2DBuffer : IUnknown {
    virtual HRESULT Lock2D(BYTE** first_row, LONG* pitch) = 0;
    virtual HRESULT Unlock2D() = 0;
    virtual HRESULT GetContiguousLength(DWORD* length) = 0;
};

struct IMF2DBuffer2 : IMF2DBuffer {
    virtual HRESULT Lock2DSize(MF2DBuffer_LockFlags flags, BYTE** first_row, LONG* pitch, BYTE** start,
                               DWORD* length) = 0;
};

struct IMFSample : IMFAttributes {
    virtual HRESULT GetSampleTime(LONGLONG* time) = 0;
    virtual HRESULT GetBufferCount(DWORD* count) = 0;
    virtual HRESULT GetBufferByIndex(DWORD index, IMFMediaBuffer** buffer) = 0;
    virtual HRESULT ConvertToContiguousBuffer(IMFMediaBuffer** buffer) = 0;
};

// The source reader

inline constexpr GUID MF_LOW_LATENCY{400};
inline constexpr GUID MF_READWRITE_DISABLE_CONVERTERS{401};
inline constexpr GUID MF_SOURCE_READER_ENABLE_VIDEO_PROCESSING{402};
inline constexpr GUID MF_SOURCE_READER_ENABLE_ADVANCED_VIDEO_PROCESSING{403};
inline constexpr GUID MF_SOURCE_READER_DISCONNECT_MEDIASOURCE_ON_SHUTDOWN{404};
inline constexpr GUID MF_SOURCE_READER_ASYNC_CALLBACK{405};
inline constexpr IID IID_IMFSourceReaderCallback{406};

inline constexpr DWORD MF_SOURCE_READER_FIRST_VIDEO_STREAM = 0xFFFFFFFC;
inline constexpr DWORD MF_SOURCE_READER_ALL_STREAMS = 0xFFFFFFFE;
inline constexpr DWORD MF_SOURCE_READER_CURRENT_TYPE_INDEX = 0xFFFFFFFF;

inline constexpr DWORD MF_SOURCE_READERF_ERROR = 0x01;
inline constexpr DWORD MF_SOURCE_READERF_ENDOFSTREAM = 0x02;
inline constexpr DWORD MF_SOURCE_READERF_NATIVEMEDIATYPECHANGED = 0x10;
inline constexpr DWORD MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED = 0x20;

struct IMFMediaEvent;

struct IMFSourceReaderCallback : IUnknown {
    virtual HRESULT OnReadSample(HRESULT status, DWORD stream, DWORD flags, LONGLONG time,
                                 IMFSample* sample) = 0;
    virtual HRESULT OnFlush(DWORD stream) = 0;
    virtual HRESULT OnEvent(DWORD stream, IMFMediaEvent* event) = 0;
};

struct IMFSourceReader : IUnknown {
    virtual HRESULT SetStreamSelection(DWORD stream, BOOL selected) = 0;
    virtual HRESULT GetNativeMediaType(DWORD stream, DWORD index, IMFMediaType** type) = 0;
    virtual HRESULT GetCurrentMediaType(DWORD stream, IMFMediaType** type) = 0;
    virtual HRESULT SetCurrentMediaType(DWORD stream, DWORD* reserved, IMFMediaType* type) = 0;
    // Only the asynchronous form, with null pointers: the callback gets one answer later, on another thread.
    virtual HRESULT ReadSample(DWORD stream, DWORD control, DWORD* actual_stream, DWORD* flags,
                               LONGLONG* time, IMFSample** sample) = 0;
};

HRESULT MFCreateSourceReaderFromMediaSource(IMFMediaSource* source, IMFAttributes* settings,
                                            IMFSourceReader** reader);

#endif

#include <string>

namespace halvorune::platform {

// Why Media Foundation can't be used on this system, so that no device can be listed or opened; empty where
// it can. Windows N editions lack it until the Media Feature Pack is installed.
std::string media_foundation_missing();

}  // namespace halvorune::platform
