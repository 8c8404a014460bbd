// A bare window on the X server that DISPLAY names, and its pixels as that server holds them.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "media/present/presenter.h"

struct xcb_connection_t;

namespace halvorune::test {

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;

    bool near(Rgb other, int tolerance = 8) const;
    friend std::ostream& operator<<(std::ostream& out, Rgb colour);
};

struct Screenshot {
    media::PixelSize size;
    std::vector<std::uint8_t> bgra;

    Rgb at(int x, int y) const;
};

class XWindow {
public:
    explicit XWindow(media::PixelSize size, int x = 0);
    ~XWindow();
    XWindow(const XWindow&) = delete;
    XWindow& operator=(const XWindow&) = delete;

    media::NativeWindow native() const { return {.window = id_}; }
    media::PixelSize size() const { return size_; }
    Screenshot grab() const;
    // Paints the window magenta, as it was before anyone drew into it.
    void wipe();

private:
    xcb_connection_t* const connection_;
    const std::uint32_t id_;
    const media::PixelSize size_;
};

// That part of a window as its server holds it; of the root window, what the screen shows there. Empty when
// the part does not lie wholly within the window.
Screenshot grab(xcb_connection_t* connection, std::uint32_t window, int x, int y, media::PixelSize size);

// Presses the close button of every top-level window on a display that has no window manager.
void close_windows(const std::string& display);

}  // namespace halvorune::test
