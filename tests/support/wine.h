// Whether a Windows test runs under Wine, for the few places where Wine answers otherwise than Windows does
// and a test must allow its answer.
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif

namespace halvorune::test {

inline bool under_wine() {
#ifdef _WIN32
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
    return false;
#endif
}

}  // namespace halvorune::test
