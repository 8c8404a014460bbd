// Media Foundation, reached at run time: the N editions of Windows come without it until the Media Feature
// Pack is installed, and a program that imports its DLLs would not start there at all. The functions that
// capture calls are defined here under their own names, each forwarding to the system's DLL, or answering
// that the module is missing.
#include "platform/media_foundation.h"

#include <array>
#include <string>

namespace {

enum Module : std::size_t { mfplat, mf, mfreadwrite };
constexpr std::array<const wchar_t*, 3> module_files{L"mfplat.dll", L"mf.dll", L"mfreadwrite.dll"};
constexpr std::array<const char*, 3> module_names{"mfplat.dll", "mf.dll", "mfreadwrite.dll"};

struct Loaded {
    std::array<HMODULE, module_files.size()> handles{};
    std::string missing;  // Empty when every module loaded.
};

// Loaded once, from the system folder only (never from beside the program or the working folder), and
// never freed: readers and listings on detached threads may call into them until the process ends.
const Loaded& loaded() {
    static const Loaded* const once = [] {
        auto* result = new Loaded;
        for (std::size_t i = 0; i < module_files.size(); ++i) {
            result->handles[i] = LoadLibraryExW(module_files[i], nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
            if (!result->handles[i] && result->missing.empty()) {
                result->missing =
                    std::string("Media Foundation isn't installed (") + module_names[i] +
                    " is missing: Windows N editions need the Media Feature Pack), so no camera "
                    "or capture card can be used";
            }
        }
        return result;
    }();
    return *once;
}

// Null when the module or the entry point is missing.
template <typename Function>
Function* entry_point(Module module, const char* name) {
    const HMODULE handle = loaded().handles[module];
    // GetProcAddress gives a generic function pointer, which is what the entry point is cast back from.
    return handle ? reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(handle, name)))
                  : nullptr;
}

// What a call answers when its module or entry point is missing.
constexpr auto media_foundation_not_installed = static_cast<HRESULT>(0x8007007E);  // ERROR_MOD_NOT_FOUND

}  // namespace

std::string halvorune::platform::media_foundation_missing() {
    return loaded().missing;
}

HRESULT WINAPI MFStartup(ULONG version, DWORD flags) {
    static auto* const function = entry_point<decltype(MFStartup)>(mfplat, "MFStartup");
    return function ? function(version, flags) : media_foundation_not_installed;
}

HRESULT WINAPI MFShutdown() {
    static auto* const function = entry_point<decltype(MFShutdown)>(mfplat, "MFShutdown");
    return function ? function() : media_foundation_not_installed;
}

HRESULT WINAPI MFCreateAttributes(IMFAttributes** attributes, UINT32 size) {
    static auto* const function = entry_point<decltype(MFCreateAttributes)>(mfplat, "MFCreateAttributes");
    return function ? function(attributes, size) : media_foundation_not_installed;
}

HRESULT WINAPI MFCreateMediaType(IMFMediaType** type) {
    static auto* const function = entry_point<decltype(MFCreateMediaType)>(mfplat, "MFCreateMediaType");
    return function ? function(type) : media_foundation_not_installed;
}

HRESULT WINAPI MFGetStrideForBitmapInfoHeader(DWORD format, DWORD width, LONG* stride) {
    static auto* const function =
        entry_point<decltype(MFGetStrideForBitmapInfoHeader)>(mfplat, "MFGetStrideForBitmapInfoHeader");
    return function ? function(format, width, stride) : media_foundation_not_installed;
}

HRESULT WINAPI MFEnumDeviceSources(IMFAttributes* filter, IMFActivate*** devices, UINT32* count) {
    static auto* const function = entry_point<decltype(MFEnumDeviceSources)>(mf, "MFEnumDeviceSources");
    return function ? function(filter, devices, count) : media_foundation_not_installed;
}

HRESULT WINAPI MFCreateSourceReaderFromMediaSource(IMFMediaSource* source, IMFAttributes* settings,
                                                   IMFSourceReader** reader) {
    static auto* const function = entry_point<decltype(MFCreateSourceReaderFromMediaSource)>(
        mfreadwrite, "MFCreateSourceReaderFromMediaSource");
    return function ? function(source, settings, reader) : media_foundation_not_installed;
}
