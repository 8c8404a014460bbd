// The system's basic types, as every interface of this layer uses them.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else

#include <cstdint>

using BOOL = int;
using BYTE = std::uint8_t;
using DWORD = std::uint32_t;
using ULONG = std::uint32_t;
using HRESULT = std::int32_t;
using WCHAR = char16_t;
using HANDLE = void*;

// The system's errors that more than one interface gives.
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_SHARING_VIOLATION = 32;
inline constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_TIMEOUT = 1460;

#endif

namespace halvorune::platform {

// The system's wide characters are UTF-16 code units on both systems, though their C++ type differs; text
// in std::u16string or QString::utf16() passes to a W function through these.
static_assert(sizeof(WCHAR) == sizeof(char16_t));

inline WCHAR* wide(char16_t* text) {
    return reinterpret_cast<WCHAR*>(text);
}

inline const WCHAR* wide(const char16_t* text) {
    return reinterpret_cast<const WCHAR*>(text);
}

inline const char16_t* utf16(const WCHAR* text) {
    return reinterpret_cast<const char16_t*>(text);
}

}  // namespace halvorune::platform
