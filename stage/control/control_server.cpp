/*
 * Lets a test in another process drive the stage over a local TCP connection. Each request is one
 * line of JSON with a token, an operation's name and its arguments; the name is looked up in a
 * table of lambdas that call the Stage, and one line comes back with either a result or an error.
 * The first connection is the only one accepted. The server emits finished when that connection
 * closes, or when none has come in time, so a stage isn't left running without its test.
 */
#include "stage/control/control_server.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTcpSocket>

#include <functional>
#include <map>

#include "stage/control/control_wire.h"
#include "stage/relay/relay.h"

namespace halvorune::stage {

namespace {

using namespace control;
using Args = QJsonArray;
using Operation = std::function<QJsonValue(Stage&, const Args&)>;

// How long the stage waits for its test before it gives up.
constexpr std::chrono::minutes first_connection_wait{1};

// The result of operations that return void. The table uses it after a comma, as in
// "s.clear_history(), nothing()": the call runs first, and the lambda then returns null.
QJsonValue nothing() {
    return QJsonValue::Null;
}

// A missing argument, or one that isn't a string, reads as an empty string and raises no error.
QString text(const Args& args, qsizetype at) {
    return args.at(at).toString();
}

template <typename T>
QJsonArray array_of(const std::vector<T>& items) {
    return to_json_array(items);
}

// Objects that are JSON already need no conversion. As a plain function this is preferred to the
// template above for such vectors.
QJsonArray array_of(const std::vector<QJsonObject>& items) {
    QJsonArray array;
    for (const QJsonObject& item : items) array.append(item);
    return array;
}

// Named as the stage's own functions, with their arguments in order.
const std::map<QString, Operation>& operations() {
    // Built on the first call and shared after that. The keys are the protocol: renaming one
    // breaks the tests that send it. Arguments go by position, so a changed order in a Stage
    // function must be matched here and by the callers.
    static const std::map<QString, Operation> table{
        {"description", [](Stage& s, const Args&) -> QJsonValue { return s.description(); }},
        {"feed_url", [](Stage& s, const Args&) -> QJsonValue { return s.feed_url().toString(); }},
        {"client_id", [](Stage& s, const Args&) -> QJsonValue { return s.client_id(); }},
        {"launch_config", [](Stage& s, const Args& a) -> QJsonValue { return s.launch_config(text(a, 0)); }},
        {"other_organisation_id",
         [](Stage& s, const Args&) -> QJsonValue { return s.other_organisation_id(); }},
        {"channel_id", [](Stage& s, const Args& a) -> QJsonValue { return s.channel_id(text(a, 0)); }},
        {"user_id", [](Stage& s, const Args& a) -> QJsonValue { return s.user_id(text(a, 0)); }},
        {"membership_id", [](Stage& s, const Args& a) -> QJsonValue { return s.membership_id(text(a, 0)); }},
        {"add_organisation",
         [](Stage& s, const Args& a) -> QJsonValue { return s.add_organisation(text(a, 0)); }},
        {"add_channel",
         [](Stage& s, const Args& a) -> QJsonValue { return s.add_channel(text(a, 0), text(a, 1)); }},
        {"add_account",
         [](Stage& s, const Args& a) -> QJsonValue {
             // A missing argument or one of another type becomes an empty object here, so the seed
             // is then read from no fields at all.
             return s.add_account(account_seed_from(a[0].toObject()));
         }},
        {"add_ended_broadcast",
         [](Stage& s, const Args& a) -> QJsonValue {
             return s.add_ended_broadcast(broadcast_seed_from(a[0].toObject()));
         }},
        {"add_device",
         [](Stage& s, const Args& a) -> QJsonValue { return s.add_device(text(a, 0), text(a, 1)); }},
        {"remove_channel", [](Stage& s, const Args& a) { return s.remove_channel(text(a, 0)), nothing(); }},
        {"clear_history", [](Stage& s, const Args&) { return s.clear_history(), nothing(); }},
        {"forget_devices", [](Stage& s, const Args&) { return s.forget_devices(), nothing(); }},
        {"set_role",
         [](Stage& s, const Args& a) { return s.set_role(text(a, 0), role_from(text(a, 1))), nothing(); }},
        {"set_platform_admin",
         [](Stage& s, const Args& a) { return s.set_platform_admin(text(a, 0), a[1].toBool()), nothing(); }},
        {"call",
         [](Stage& s, const Args& a) -> QJsonValue {
             // The last two arguments may be left out, and arrive as empty objects.
             return to_json(s.call(text(a, 0), text(a, 1), a[2].toObject(), a[3].toObject()));
         }},
        {"start_uplink", [](Stage& s, const Args& a) -> QJsonValue { return s.start_uplink(text(a, 0)); }},
        {"go_live", [](Stage& s, const Args& a) -> QJsonValue { return s.go_live(text(a, 0), text(a, 1)); }},
        {"issue_token", [](Stage& s, const Args& a) -> QJsonValue { return s.issue_token(text(a, 0)); }},
        {"last_code", [](Stage& s, const Args& a) -> QJsonValue { return s.last_code(text(a, 0)); }},
        {"expire_codes", [](Stage& s, const Args&) { return s.expire_codes(), nothing(); }},
        {"expire_tokens", [](Stage& s, const Args&) { return s.expire_tokens(), nothing(); }},
        {"revoke_refresh_tokens", [](Stage& s, const Args&) { return s.revoke_refresh_tokens(), nothing(); }},
        {"end_sign_ins",
         [](Stage& s, const Args& a) { return s.end_sign_ins(text(a, 0), text(a, 1)), nothing(); }},
        {"set_google_account",
         [](Stage& s, const Args& a) { return s.set_google_account(text(a, 0)), nothing(); }},
        {"decline_next_google_sign_in",
         [](Stage& s, const Args&) { return s.decline_next_google_sign_in(), nothing(); }},
        {"settings", [](Stage& s, const Args&) -> QJsonValue { return to_json(s.settings()); }},
        {"set_settings",
         [](Stage& s, const Args& a) { return s.set_settings(settings_from(a[0].toObject())), nothing(); }},
        {"fail_next",
         [](Stage& s, const Args& a) {
             // The count has to be sent: left out, or not a whole number, it becomes 0.
             return s.fail_next(text(a, 0), fault_from(a[1].toObject()), a[2].toInt()), nothing();
         }},
        {"cancel_faults", [](Stage& s, const Args&) { return s.cancel_faults(), nothing(); }},
        {"hold_next", [](Stage& s, const Args& a) { return s.hold_next(text(a, 0)), nothing(); }},
        {"held", [](Stage& s, const Args& a) -> QJsonValue { return s.held(text(a, 0)); }},
        {"release", [](Stage& s, const Args& a) { return s.release(text(a, 0)), nothing(); }},
        {"release_as_failure",
         [](Stage& s, const Args& a) {
             return s.release_as_failure(text(a, 0), fault_from(a[1].toObject())), nothing();
         }},
        {"requests", [](Stage& s, const Args& a) -> QJsonValue { return array_of(s.requests(text(a, 0))); }},
        {"count", [](Stage& s, const Args& a) -> QJsonValue { return s.count(text(a, 0)); }},
        {"clear_requests", [](Stage& s, const Args&) { return s.clear_requests(), nothing(); }},
        {"set_api_up", [](Stage& s, const Args& a) { return s.set_api_up(a[0].toBool()), nothing(); }},
        {"set_push_up", [](Stage& s, const Args& a) { return s.set_push_up(a[0].toBool()), nothing(); }},
        {"restart_push", [](Stage& s, const Args&) { return s.restart_push(), nothing(); }},
        {"publish",
         [](Stage& s, const Args& a) {
             return s.publish(text(a, 0), text(a, 1), a[2].toObject()), nothing();
         }},
        {"live_topic", [](Stage& s, const Args&) -> QJsonValue { return s.live_topic(); }},
        {"control_room_topic", [](Stage& s, const Args&) -> QJsonValue { return s.control_room_topic(); }},
        {"subscribers", [](Stage& s, const Args& a) -> QJsonValue { return s.subscribers(text(a, 0)); }},
        {"push_connections", [](Stage& s, const Args&) -> QJsonValue { return s.push_connections(); }},
        {"push_messages", [](Stage& s, const Args&) -> QJsonValue { return array_of(s.push_messages()); }},
        {"close_push_connections",
         [](Stage& s, const Args& a) { return s.close_push_connections(a[0].toInt()), nothing(); }},
        {"send_push_text", [](Stage& s, const Args& a) { return s.send_push_text(text(a, 0)), nothing(); }},
        {"relay_set_paused",
         [](Stage& s, const Args& a) { return s.relay().set_paused(a[0].toBool()), nothing(); }},
        {"relay_forget_peers", [](Stage& s, const Args&) { return s.relay().forget_peers(), nothing(); }},
        {"relay_peers", [](Stage& s, const Args&) -> QJsonValue { return array_of(s.relay().peers()); }},
        {"diagnostics", [](Stage& s, const Args&) -> QJsonValue { return array_of(s.diagnostics()); }},
        {"crash_reports", [](Stage& s, const Args&) -> QJsonValue { return array_of(s.crash_reports()); }},
    };
    return table;
}

}  // namespace

// The stage must outlive the server, which keeps a reference to it. Once this returns the port and
// the token are fixed, and description can hand them over.
ControlServer::ControlServer(Stage& stage, QObject* parent) : QObject(parent), stage_(stage) {
    // Six words of 32 bits from the system's generator make 24 bytes, and so a token of 48
    // hexadecimal digits.
    quint32 words[6];
    QRandomGenerator::system()->fillRange(words);
    token_ = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
    // Listens on the loopback address only. No port is named, so the system picks a free one and
    // several stages can run side by side.
    if (!server_.listen(QHostAddress::LocalHost)) qFatal("the stage can't listen for its controls");
    connect(&server_, &QTcpServer::newConnection, this, &ControlServer::take_connection);
    first_connection_deadline_.setSingleShot(true);
    connect(&first_connection_deadline_, &QTimer::timeout, this, [this] {
        // The timer isn't stopped when the test connects, so it fires all the same and must look
        // at the flag; without this test it would end a stage in use after a minute.
        if (!connected_) emit finished();
    });
    first_connection_deadline_.start(first_connection_wait);
}

// What a test needs in order to connect: every request has to carry this token.
QJsonObject ControlServer::description() const {
    return {{"port", server_.serverPort()}, {"token", token_}};
}

void ControlServer::take_connection() {
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        if (connected_) {
            socket->abort();  // One test owns the stage.
            socket->deleteLater();
            continue;
        }
        // Never set back, so the place isn't free again after the first connection closes. Set
        // before the loop goes on, it also turns away a second one waiting in the same queue.
        connected_ = true;
        // The end of the test's connection, whether closed or lost in a crash, ends the stage's
        // work.
        connect(socket, &QTcpSocket::disconnected, this, &ControlServer::finished);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            // One readyRead may bring several requests or part of one. Whole lines are answered in
            // order, and a partial line stays in the socket's buffer until the rest arrives.
            while (socket->canReadLine()) {
                // Compact JSON contains no line breaks, so the newline added here marks the end of
                // exactly one answer.
                socket->write(QJsonDocument(answer(socket->readLine())).toJson(QJsonDocument::Compact) +
                              '\n');
            }
        });
    }
}

// A line that isn't a JSON object parses to an empty one, has no token and gets the token error.
// The token is checked before the name, so without it a caller can't learn which operations exist.
QJsonObject ControlServer::answer(const QByteArray& line) {
    const QJsonObject request = QJsonDocument::fromJson(line).object();
    if (request["token"].toString() != token_) return {{"error", "the request carries no good token"}};
    const QString operation = request["op"].toString();
    // Needed because at throws for an unknown key; this way a misspelt name comes back to the test
    // as an error it can read.
    if (!operations().contains(operation)) return {{"error", "no operation " + operation}};
    // The operation runs to its end before the answer is written, so a test that waits for the
    // answer knows that the call has returned. Missing args count as an empty array.
    return {{"result", operations().at(operation)(stage_, request["args"].toArray())}};
}

}  // namespace halvorune::stage
