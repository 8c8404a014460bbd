// Pings a window's GUI thread with _NET_WM_PING every few milliseconds and prints, for each answer, when the
// ping was sent (seconds since the epoch) and how long the answer took (ms). Qt answers on its GUI thread by
// sending the ping back to the root window, so this selects the root's substructure events, which only one
// client may do: run it where no window manager holds them (a bare Xvfb). Holding them, it also does the
// little of a window manager's work that others then ask of it: it grants every window's requests to map,
// move and resize. A line "# late N" says that the pinger itself ran N ms late (on a busy machine), and that
// the answers around it may seem slower than they were.
//   gui_ping WINDOW [INTERVAL_MS]   runs until killed or the window goes.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <xcb/xcb.h>

enum { most_pending = 4096 };

static double now_s(clockid_t clock) {
    struct timespec at;
    clock_gettime(clock, &at);
    return (double)at.tv_sec + (double)at.tv_nsec / 1e9;
}

// What a window asked for, as it asked.
static void grant_configure(xcb_connection_t* connection, const xcb_configure_request_event_t* request) {
    uint32_t values[7];
    int count = 0;
    const uint16_t mask = request->value_mask;
    if (mask & XCB_CONFIG_WINDOW_X) values[count++] = (uint32_t)request->x;
    if (mask & XCB_CONFIG_WINDOW_Y) values[count++] = (uint32_t)request->y;
    if (mask & XCB_CONFIG_WINDOW_WIDTH) values[count++] = request->width;
    if (mask & XCB_CONFIG_WINDOW_HEIGHT) values[count++] = request->height;
    if (mask & XCB_CONFIG_WINDOW_BORDER_WIDTH) values[count++] = request->border_width;
    if (mask & XCB_CONFIG_WINDOW_SIBLING) values[count++] = request->sibling;
    if (mask & XCB_CONFIG_WINDOW_STACK_MODE) values[count++] = request->stack_mode;
    xcb_configure_window(connection, request->window, mask, values);
}

static xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, (uint16_t)strlen(name), name), NULL);
    const xcb_atom_t found = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return found;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: gui_ping WINDOW [INTERVAL_MS]\n");
        return 2;
    }
    const xcb_window_t window = (xcb_window_t)strtoul(argv[1], NULL, 0);
    const double interval_s = (argc > 2 ? atof(argv[2]) : 5) / 1000;
    int screen_number = 0;
    xcb_connection_t* connection = xcb_connect(NULL, &screen_number);
    if (xcb_connection_has_error(connection)) {
        fprintf(stderr, "gui_ping: no display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_generic_error_t* refused = xcb_request_check(
        connection, xcb_change_window_attributes_checked(connection, root, XCB_CW_EVENT_MASK, &mask));
    if (refused) {
        fprintf(stderr, "gui_ping: another client holds the root's substructure events\n");
        return 1;
    }
    const xcb_atom_t protocols = atom(connection, "WM_PROTOCOLS");
    const xcb_atom_t ping = atom(connection, "_NET_WM_PING");

    // The stamp is the ping's index; its time of sending is kept by index.
    static double sent_at[most_pending], sent_wall[most_pending];
    uint32_t next = 1;
    double next_send = now_s(CLOCK_MONOTONIC);
    double last_turn = next_send;
    for (;;) {
        const double at = now_s(CLOCK_MONOTONIC);
        if (at - last_turn > 0.02) printf("# late %.1f\n", (at - last_turn) * 1000);
        last_turn = at;
        if (at >= next_send) {
            xcb_client_message_event_t message = {0};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = window;
            message.type = protocols;
            message.data.data32[0] = ping;
            message.data.data32[1] = next;
            message.data.data32[2] = window;
            sent_at[next % most_pending] = at;
            sent_wall[next % most_pending] = now_s(CLOCK_REALTIME);
            ++next;
            xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, (const char*)&message);
            xcb_flush(connection);
            next_send += interval_s;
            if (next_send < at) next_send = at + interval_s;
        }
        xcb_generic_event_t* event;
        while ((event = xcb_poll_for_event(connection))) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_MAP_REQUEST) {
                xcb_map_window(connection, ((const xcb_map_request_event_t*)event)->window);
                xcb_flush(connection);
            } else if (type == XCB_CONFIGURE_REQUEST) {
                grant_configure(connection, (const xcb_configure_request_event_t*)event);
                xcb_flush(connection);
            } else if (type == XCB_CLIENT_MESSAGE) {
                const xcb_client_message_event_t* answer = (const xcb_client_message_event_t*)event;
                const uint32_t stamp = answer->data.data32[1];
                if (answer->type == protocols && answer->data.data32[0] == ping && stamp < next &&
                    next - stamp < most_pending) {
                    const double took_ms = (now_s(CLOCK_MONOTONIC) - sent_at[stamp % most_pending]) * 1000;
                    printf("%.4f %.1f\n", sent_wall[stamp % most_pending], took_ms);
                    fflush(stdout);
                }
            }
            free(event);
        }
        if (xcb_connection_has_error(connection)) return 0;
        const struct timespec pause = {0, 500000};
        nanosleep(&pause, NULL);
    }
}
