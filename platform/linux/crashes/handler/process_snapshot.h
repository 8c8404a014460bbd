// What the handler reads of a crashed process, which is waiting in its signal handler meanwhile. Whatever
// can't be read stays empty.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace halvorune::platform::crashes {

struct Module {
    std::uint64_t base = 0;
    std::uint64_t size = 0;
    std::string path;
    std::string build_id;  // Raw bytes; a debugger finds the symbols by them.
};

struct ProcessSnapshot {
    std::string maps;             // As the kernel prints them.
    std::vector<Module> modules;  // By address.
    std::uint64_t stack_address = 0;
    std::string stack;
};

ProcessSnapshot take_snapshot(pid_t process, std::uint64_t stack_pointer);

}  // namespace halvorune::platform::crashes
