// A private Xvfb, for tests that read real pixels or start the real program.
#pragma once

#include <sys/types.h>

#include <string>

namespace halvorune::test {

class XServer {
public:
    // Returns once the server accepts clients; throws when it cannot be started.
    explicit XServer(int width = 1600, int height = 1000);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // The value for DISPLAY.
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = 0;
    std::string display_ = ":";
};

}  // namespace halvorune::test
