// The operating system's random number generator. Callable from any thread.
#pragma once

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>
#else

#include <cstdint>

using NTSTATUS = std::int32_t;  // Negative on failure.

inline constexpr std::uint32_t BCRYPT_USE_SYSTEM_PREFERRED_RNG = 2;

NTSTATUS BCryptGenRandom(void* algorithm, unsigned char* buffer, std::uint32_t size, std::uint32_t flags);

#endif
