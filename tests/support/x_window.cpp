#include "tests/support/x_window.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <stdexcept>

namespace halvorune::test {
namespace {

template <typename Reply>
std::unique_ptr<Reply, decltype(&std::free)> owned(Reply* reply) {
    if (!reply) throw std::runtime_error("the X server gave no answer");
    return {reply, std::free};
}

xcb_atom_t atom(xcb_connection_t* connection, std::string_view name) {
    const auto request = xcb_intern_atom(connection, false, name.size(), name.data());
    return owned(xcb_intern_atom_reply(connection, request, nullptr))->atom;
}

}  // namespace

bool Rgb::near(Rgb other, int tolerance) const {
    return std::abs(red - other.red) <= tolerance && std::abs(green - other.green) <= tolerance &&
           std::abs(blue - other.blue) <= tolerance;
}

std::ostream& operator<<(std::ostream& out, Rgb colour) {
    return out << "rgb(" << colour.red << ", " << colour.green << ", " << colour.blue << ")";
}

Rgb Screenshot::at(int x, int y) const {
    const std::size_t first = 4 * static_cast<std::size_t>(y * size.width + x);
    return {bgra.at(first + 2), bgra.at(first + 1), bgra.at(first)};
}

XWindow::XWindow(media::PixelSize size, int x)
    : connection_(xcb_connect(nullptr, nullptr)), id_(xcb_generate_id(connection_)), size_(size) {
    if (xcb_connection_has_error(connection_)) throw std::runtime_error("no X server");
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    const std::uint32_t magenta = 0xff00ff;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, id_, screen->root, static_cast<std::int16_t>(x), 0,
                      size.width, size.height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL, &magenta);
    xcb_request_check(connection_, xcb_map_window_checked(connection_, id_));
}

XWindow::~XWindow() {
    std::free(xcb_request_check(connection_, xcb_destroy_window_checked(connection_, id_)));
    xcb_disconnect(connection_);
}

Screenshot XWindow::grab() const {
    return test::grab(connection_, id_, 0, 0, size_);
}

void XWindow::wipe() {
    xcb_request_check(connection_, xcb_clear_area_checked(connection_, false, id_, 0, 0, 0, 0));
}

Screenshot grab(xcb_connection_t* connection, std::uint32_t window, int x, int y, media::PixelSize size) {
    const auto request =
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), size.width, size.height, ~0U);
    const auto image = owned(xcb_get_image_reply(connection, request, nullptr));
    if (!image) return {};  // Not all of it lies within the window, or the window went.
    const std::uint8_t* pixels = xcb_get_image_data(image.get());
    return {size, {pixels, pixels + xcb_get_image_data_length(image.get())}};
}

void close_windows(const std::string& display) {
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> holder(
        xcb_connect(display.c_str(), nullptr), xcb_disconnect);
    xcb_connection_t* connection = holder.get();
    if (xcb_connection_has_error(connection)) throw std::runtime_error("no X server");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const auto tree = owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));

    xcb_client_message_event_t event{
        .response_type = XCB_CLIENT_MESSAGE, .format = 32, .type = atom(connection, "WM_PROTOCOLS")};
    event.data.data32[0] = atom(connection, "WM_DELETE_WINDOW");
    for (int index = 0; index < tree->children_len; ++index) {
        event.window = xcb_query_tree_children(tree.get())[index];
        const auto request = xcb_send_event_checked(connection, false, event.window, XCB_EVENT_MASK_NO_EVENT,
                                                    reinterpret_cast<const char*>(&event));
        std::free(xcb_request_check(connection, request));
    }
}

}  // namespace halvorune::test
