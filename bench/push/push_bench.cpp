// The push connection's WebSocket client reading a flood of the smallest frames, beside Qt WebSockets reading
// the same bytes from the same server.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWebSocket>

#include "bench/report.h"
#include "desktop/connection/push/web_socket.h"
#include "tests/support/web_socket_server.h"

namespace halvorune::bench {
namespace {

constexpr qsizetype flood_bytes = 8 * 1024 * 1024;
constexpr int rounds = 5;
constexpr double allowed_factor = 1.5;

// Empty pongs, which each side reads and passes over, and then a text that says they are all read.
QByteArray flood() {
    QByteArray bytes;
    bytes.reserve(flood_bytes + 8);
    for (qsizetype i = 0; i < flood_bytes / 2; ++i) bytes.append("\x8a\x00", 2);
    return bytes + test::server_frame(0x81, "end");
}

// Milliseconds from the server's first byte to the client's reading of the last frame.
template <typename Client>
double time_of(const QByteArray& bytes) {
    test::WebSocketServer server;
    Client client;
    bool opened = false;
    bool done = false;
    client.on_open([&] { opened = true; });
    client.on_text([&](const QString& text) { done = text == "end"; });
    client.open(server.url());
    while (!opened) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    QElapsedTimer timer;
    timer.start();
    server.write(bytes);
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

struct Ours {
    template <typename F>
    void on_open(F f) {
        QObject::connect(&socket, &desktop::api::WebSocket::opened, f);
    }
    template <typename F>
    void on_text(F f) {
        QObject::connect(&socket, &desktop::api::WebSocket::text_received, f);
    }
    void open(const QUrl& url) { socket.open(url); }
    desktop::api::WebSocket socket;
};

struct Theirs {
    template <typename F>
    void on_open(F f) {
        QObject::connect(&socket, &QWebSocket::connected, f);
    }
    template <typename F>
    void on_text(F f) {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, f);
    }
    void open(const QUrl& url) { socket.open(url); }
    QWebSocket socket;
};

bool measure_flood() {
    const QByteArray bytes = flood();
    std::vector<double> ours;
    std::vector<double> theirs;
    for (int round = 0; round < rounds; ++round) {  // Taking turns, so that the machine's load falls on both.
        ours.push_back(time_of<Ours>(bytes));
        theirs.push_back(time_of<Theirs>(bytes));
    }
    const double reference = median(theirs);
    return report(
        {"8 MiB of empty frames read", median(ours), "Qt WebSockets", reference, allowed_factor * reference});
}

}  // namespace
}  // namespace halvorune::bench

int main(int argc, char** argv) {
    const QCoreApplication application(argc, argv);
    return halvorune::bench::measure_flood() ? 0 : 1;
}
