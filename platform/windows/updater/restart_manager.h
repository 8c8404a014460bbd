// The Restart Manager, which names the processes that hold files open and closes them, loaded from System32
// once it is first needed: RstrtMgr.dll is no Known DLL (platform/windows/system_library.h).
#pragma once

// clang-format off
#include <windows.h>  // Before the headers that need its types.
#include <restartmanager.h>
// clang-format on

#include "platform/windows/system_library.h"

namespace halvorune::platform::updater {

struct RestartManager {
    decltype(RmStartSession)* start_session;
    decltype(RmRegisterResources)* register_resources;
    decltype(RmGetList)* get_list;
    decltype(RmShutdown)* shutdown;
    decltype(RmEndSession)* end_session;
};

// Null when the system has none, which then tells nothing and closes nothing.
inline const RestartManager* restart_manager() {
    static const RestartManager* const loaded = [] {
        const SystemLibrary library(L"rstrtmgr.dll");
        static const RestartManager functions{
            .start_session = library.function<decltype(RmStartSession)>("RmStartSession"),
            .register_resources = library.function<decltype(RmRegisterResources)>("RmRegisterResources"),
            .get_list = library.function<decltype(RmGetList)>("RmGetList"),
            .shutdown = library.function<decltype(RmShutdown)>("RmShutdown"),
            .end_session = library.function<decltype(RmEndSession)>("RmEndSession"),
        };
        const bool whole = functions.start_session && functions.register_resources && functions.get_list &&
                           functions.shutdown && functions.end_session;
        return whole ? &functions : nullptr;
    }();
    return loaded;
}

}  // namespace halvorune::platform::updater
