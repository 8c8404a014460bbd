// From the system's UTF-16 to UTF-8. Callable from any thread.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else

#include "platform/types.h"

inline constexpr unsigned CP_UTF8 = 65001;

// Gives the length in bytes, or 0 on failure. With a capacity of 0 it only measures.
int WideCharToMultiByte(unsigned code_page, DWORD flags, const WCHAR* text, int length, char* out,
                        int capacity, const char* replacement, BOOL* replaced);

#endif
