// The system's error reporting, as <werapi.h> declares it. MinGW-w64 10's header uses three names that it
// never defines; they are defined here as Windows's own headers define them.
#pragma once

#include <windows.h>

#ifndef WER_MAX_PREFERRED_MODULES_BUFFER
#define WER_MAX_PREFERRED_MODULES_BUFFER 256
#endif
#if defined(__MINGW64_VERSION_MAJOR) && __MINGW64_VERSION_MAJOR <= 10
typedef HANDLE HREPORT;
// Named after the header's own enumeration, which it declares before its first use.
#define PWER_SUBMIT_RESULT WER_SUBMIT_RESULT*
#endif

#include <werapi.h>
