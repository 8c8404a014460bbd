// A DLL of the system's that is not one of its Known DLLs, loaded from System32 and nowhere else. Linked in,
// it would be looked for first in the program's own folder, where anyone may put a DLL of that name beside a
// setup in Downloads or the uninstaller's copy in the temporary folder, and run it inside them. The
// installation's programs therefore import only Known DLLs, and load anything else through this.
#pragma once

#include <windows.h>

namespace halvorune::platform {

class SystemLibrary {
public:
    // Stays loaded for the rest of the process. Null when System32 has no such DLL.
    explicit SystemLibrary(const wchar_t* name)
        : module_(LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {}

    // The function of that name, with the type of the system's declaration of it (decltype(BCryptHashData));
    // null when the DLL or the function is missing.
    template <typename Function>
    Function* function(const char* name) const {
        return module_ ? reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(module_, name)))
                       : nullptr;
    }

private:
    HMODULE module_;
};

// First thing in a program of the installation: every DLL that it, or a DLL of the system's on its behalf,
// loads by name comes from System32 alone.
inline void load_from_system_folder_only() {
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace halvorune::platform
