// Loaded into the keyring daemon of a test: while the file "hold" lies in its home, a change to a keyring
// stays unfinished (and the daemon with it) until the file is gone. Look-ups, which write nothing, answer.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern "C" int rename(const char* from, const char* to) {
    using Rename = int (*)(const char*, const char*);
    static const auto next = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));

    if (std::string(to).ends_with(".keyring")) {
        const std::string hold = std::string(std::getenv("HOME")) + "/hold";
        while (access(hold.c_str(), F_OK) == 0) usleep(1000);
    }
    return next(from, to);
}
