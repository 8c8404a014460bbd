#include "platform/configuration_manager.h"

namespace halvorune::platform {

// Wine's Configuration Manager has the notification functions only as stubs that end the program when they
// are called. Wine is known by the function that its ntdll adds.
std::string device_notifications_missing() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll || !GetProcAddress(ntdll, "wine_get_version")) return {};
    return "Wine can't report capture devices that are plugged in or out; they show when the list is read "
           "again";
}

}  // namespace halvorune::platform
