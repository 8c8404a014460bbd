#include "platform/bcrypt.h"

#include <sys/random.h>

#include <cerrno>

NTSTATUS BCryptGenRandom(void* algorithm, unsigned char* buffer, std::uint32_t size, std::uint32_t flags) {
    constexpr NTSTATUS failed = -1;
    if (algorithm || flags != BCRYPT_USE_SYSTEM_PREFERRED_RNG) return failed;

    for (std::size_t filled = 0; filled < size;) {
        const ssize_t count = getrandom(buffer + filled, size - filled, 0);
        if (count < 0 && errno != EINTR) return failed;
        if (count > 0) filled += count;
    }
    return 0;
}
