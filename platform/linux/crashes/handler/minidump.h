// A crash in the minidump format that debuggers read: the system, the signal, the crashing thread's registers
// and stack, and the loaded modules. For x86-64.
#pragma once

#include <string>

#include "platform/linux/crashes/handler/process_snapshot.h"
#include "platform/linux/crashes/protocol.h"

namespace halvorune::platform::crashes {

std::string make_minidump(const CrashNotice& crash, const ProcessSnapshot& process,
                          const std::string& comment);

}  // namespace halvorune::platform::crashes
