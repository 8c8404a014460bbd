#include "crypto/random.h"

#include "crypto/error.h"
#include "platform/bcrypt.h"

namespace halvorune::crypto {
namespace {

constexpr std::size_t max_bytes_per_call = std::size_t{1} << 30;

template <typename T>
T random_value() {
    std::array<std::uint8_t, sizeof(T)> bytes{};
    random_bytes(bytes);
    return ByteReader(bytes).read<T>();
}

}  // namespace

void random_bytes(MutableByteView out) {
    while (!out.empty()) {
        const auto size = static_cast<std::uint32_t>(std::min(out.size(), max_bytes_per_call));
        if (BCryptGenRandom(nullptr, out.data(), size, BCRYPT_USE_SYSTEM_PREFERRED_RNG) < 0) {
            throw Error("crypto: the OS random number generator failed");
        }
        out = out.subspan(size);
    }
}

std::uint32_t random_u32() {
    return random_value<std::uint32_t>();
}

std::uint64_t random_u64() {
    return random_value<std::uint64_t>();
}

}  // namespace halvorune::crypto
