#include "platform/com.h"

#include <cstdlib>

// There are no apartments here: any thread may call any object.
HRESULT CoIncrementMTAUsage(CO_MTA_USAGE_COOKIE* cookie) {
    *cookie = nullptr;
    return S_OK;
}

void* CoTaskMemAlloc(std::size_t bytes) {
    return std::malloc(bytes);
}

void CoTaskMemFree(void* memory) {
    std::free(memory);
}
