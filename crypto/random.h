// Random numbers from the operating system. Callable from any thread; each throws `Error` if that fails.
#pragma once

#include <cstdint>

#include "base/bytes.h"

namespace halvorune::crypto {

void random_bytes(MutableByteView out);
std::uint32_t random_u32();
std::uint64_t random_u64();

}  // namespace halvorune::crypto
