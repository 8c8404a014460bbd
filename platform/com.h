// The Component Object Model: counted objects, their result codes, and its allocator.
#pragma once

#ifdef _WIN32
#include <combaseapi.h>
#else

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

using UINT = std::uint32_t;
using UINT32 = std::uint32_t;
using UINT64 = std::uint64_t;
using LONG = std::int32_t;
using LONGLONG = std::int64_t;

// These never leave the process, so any distinct values serve. A video format's `Data1` is its FOURCC.
struct GUID {
    std::uint32_t Data1 = 0;

    bool operator==(const GUID&) const = default;
};
using IID = GUID;

constexpr bool SUCCEEDED(HRESULT result) {
    return result >= 0;
}

constexpr bool FAILED(HRESULT result) {
    return result < 0;
}

// Success stays success, and the code of an error keeps its lower 16 bits.
constexpr HRESULT HRESULT_FROM_WIN32(DWORD error) {
    const auto code = static_cast<HRESULT>(error);
    return code <= 0 ? code : static_cast<HRESULT>((error & 0x0000FFFF) | 0x80070000);
}

inline constexpr HRESULT S_OK = 0;
inline constexpr auto E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
inline constexpr auto E_POINTER = static_cast<HRESULT>(0x80004003);
inline constexpr auto E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_ACCESSDENIED = HRESULT_FROM_WIN32(5);
inline constexpr HRESULT E_INVALIDARG = HRESULT_FROM_WIN32(87);

inline constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;
inline constexpr DWORD ERROR_DEVICE_REMOVED = 1617;

inline constexpr IID IID_IUnknown{1};

// The calls of every interface may come from any thread.
struct IUnknown {
    virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

using CO_MTA_USAGE_COOKIE = void*;
HRESULT CoIncrementMTAUsage(CO_MTA_USAGE_COOKIE* cookie);

void* CoTaskMemAlloc(std::size_t bytes);
void CoTaskMemFree(void* memory);

#endif
