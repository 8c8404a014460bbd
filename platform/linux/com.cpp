#include "platform/com.h"

#include <cstdlib>

#include "platform/linux/com_object.h"

// There are no apartments here: any thread may call any object. The usage is only counted.
HRESULT CoIncrementMTAUsage(CO_MTA_USAGE_COOKIE* cookie) {
    *cookie = nullptr;
    ++halvorune::platform::apartment_usages;
    return S_OK;
}

void* CoTaskMemAlloc(std::size_t bytes) {
    return std::malloc(bytes);
}

void CoTaskMemFree(void* memory) {
    std::free(memory);
}
