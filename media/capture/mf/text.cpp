#include "media/capture/mf/text.h"

#include <array>
#include <cstdio>

#include "platform/media_foundation.h"
#include "platform/unicode.h"

namespace halvorune::media::capture::mf {
namespace {

const char* name_of(HRESULT result) {
    switch (result) {
        case E_ACCESSDENIED: return "E_ACCESSDENIED (camera access is off in Windows privacy settings?)";
        case MF_E_INVALIDMEDIATYPE: return "MF_E_INVALIDMEDIATYPE";
        case MF_E_HW_MFT_FAILED_START_STREAMING: return "MF_E_HW_MFT_FAILED_START_STREAMING";
        case MF_E_SHUTDOWN: return "MF_E_SHUTDOWN";
        case MF_E_VIDEO_RECORDING_DEVICE_INVALIDATED: return "MF_E_VIDEO_RECORDING_DEVICE_INVALIDATED";
        case MF_E_VIDEO_RECORDING_DEVICE_PREEMPTED: return "MF_E_VIDEO_RECORDING_DEVICE_PREEMPTED";
        default: return nullptr;
    }
}

}  // namespace

std::string hresult_text(HRESULT result) {
    std::array<char, sizeof "0x00000000"> hex{};
    std::snprintf(hex.data(), hex.size(), "0x%08X", static_cast<unsigned>(result));
    const char* name = name_of(result);
    return name ? std::string(name) + " (" + hex.data() + ")" : hex.data();
}

bool succeeded(HRESULT result, std::string_view what, std::string& error) {
    if (FAILED(result)) error = std::string(what) + ": " + hresult_text(result);
    return SUCCEEDED(result);
}

std::string trim_space(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(blanks) + 1 - first));
}

std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

std::string to_utf8(std::basic_string_view<WCHAR> text) {
    const auto convert = [&](char* out, int capacity) {
        return WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out, capacity,
                                   nullptr, nullptr);
    };
    const int size = text.empty() ? 0 : convert(nullptr, 0);
    if (size <= 0) return {};
    std::string utf8(static_cast<std::size_t>(size), '\0');
    convert(utf8.data(), size);
    return utf8;
}

}  // namespace halvorune::media::capture::mf
