// The WebSocket client against a server that answers its handshake and then sends anything at all. Whatever
// it sends, the client ends the connection when the server does, says so once, and hands on no message past
// its bound.
#include "desktop/connection/push/web_socket.h"

#include <QCoreApplication>

#include "tests/fuzz/input.h"
#include "tests/fuzz/require.h"
#include "tests/support/qt.h"
#include "tests/support/web_socket_server.h"

namespace halvorune::desktop::api {

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte says whether the rest begins with the whole handshake's answer or with lines to add to
    // a proper one; what follows the NUL comes after the answer.
    const QList<QByteArray> pieces = test::pieces_of(data + 1, size - 1, 2);
    test::WebSocketServer server;
    (data[0] % 2 ? server.handshake : server.answer_headers) = pieces[0];
    server.then = pieces[1];

    constexpr WebSocket::Limits limits{.message_bytes = 1024, .message_frames = 16, .close_wait{100}};
    WebSocket socket(limits);
    int closed = 0;
    std::vector<QString> texts;
    QObject::connect(&socket, &WebSocket::closed, [&] { ++closed; });
    QObject::connect(&socket, &WebSocket::text_received, [&](const QString& text) { texts.push_back(text); });
    socket.open(server.url("/push"));

    test::require(test::run_until([&] { return !server.request().isEmpty() || closed > 0; }));
    server.finish();
    test::require(test::run_until([&] { return closed > 0; }));
    QCoreApplication::processEvents();
    test::require(closed == 1 && !socket.is_open());
    for (const QString& text : texts) test::require(text.toUtf8().size() <= limits.message_bytes);
    return 0;
}

}  // namespace halvorune::desktop::api
