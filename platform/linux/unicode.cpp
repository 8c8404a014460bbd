#include "platform/unicode.h"

#include <filesystem>

int WideCharToMultiByte(unsigned /*code_page*/, DWORD /*flags*/, const WCHAR* text, int length, char* out,
                        int capacity, const char* /*replacement*/, BOOL* /*replaced*/) {
    try {
        const std::string utf8 = std::filesystem::path(text, text + length).string();
        const auto size = static_cast<int>(utf8.size());
        if (capacity == 0) return size;
        return size <= capacity ? static_cast<int>(utf8.copy(out, utf8.size())) : 0;
    } catch (const std::filesystem::filesystem_error&) {
        return 0;
    }
}
