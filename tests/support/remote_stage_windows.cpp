// The stage of a Windows test under Wine: the Linux stage program in a process of its own, driven through
// its controls. Wine starts a Linux program as it would a Windows one, but gives no handle to it: the stage
// ends when this connection closes.
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <functional>

#include "stage/control/control_wire.h"
#include "stage/stage.h"

namespace halvorune::stage {

namespace {

using namespace control;
using namespace std::chrono_literals;

constexpr auto start_deadline = 30s;
constexpr DWORD answer_deadline_ms = 120'000;

// Wine shows the Linux root as drive Z.
QString unix_path(const QString& windows_path) {
    const QString path = QDir::fromNativeSeparators(windows_path);
    if (!path.startsWith("Z:/", Qt::CaseInsensitive)) qFatal("%s is not on drive Z", qUtf8Printable(path));
    return path.mid(2);
}

using Ask = std::function<QJsonValue(const char* operation, const QJsonArray& args)>;

// The relay in the stage's process, as far as a test reaches it: pausing it and reading its peers.
class RemoteRelay final : public Relay {
public:
    explicit RemoteRelay(Ask ask, std::uint16_t port) : ask_(std::move(ask)), port_(port) {}

    std::uint16_t port() const override { return port_; }
    void set_paused(bool paused) override { ask_("relay_set_paused", {paused}); }
    void forget_peers() override { ask_("relay_forget_peers", {}); }
    std::vector<RelayPeer> peers() const override {
        std::vector<RelayPeer> peers;
        for (const QJsonValue peer : ask_("relay_peers", {}).toArray())
            peers.push_back(relay_peer_from(peer.toObject()));
        return peers;
    }

    void open_stream(std::uint32_t) override { unreachable("open_stream"); }
    void close_stream(std::uint32_t) override { unreachable("close_stream"); }
    void revoke_holder(const std::string&) override { unreachable("revoke_holder"); }
    void restore_holder(const std::string&) override { unreachable("restore_holder"); }
    void replace_holder(const std::string&, const std::string&) override { unreachable("replace_holder"); }
    void shape_uplink(const LinkShape&) override { unreachable("shape_uplink"); }
    void shape_downlink(const LinkShape&) override { unreachable("shape_downlink"); }

private:
    [[noreturn]] static void unreachable(const char* what) {
        qFatal("the relay's %s is not among the stage's controls", what);
    }

    Ask ask_;
    std::uint16_t port_;
};

}  // namespace

struct Stage::Servers {
    explicit Servers(const Options& options) : dir("Z:/tmp/halvorune-stage-XXXXXX") {
        if (!dir.isValid()) qFatal("can't make a folder for the stage");
        if (!options.feed_dir.isEmpty()) qFatal("a stage in another process serves no feed");
        start(options);
        connect_to_controls();
        description = ask("description").toObject();
        settings = settings_from(ask("settings").toObject());
        relay = std::make_unique<RemoteRelay>(
            [this](const char* operation, const QJsonArray& args) { return ask(operation, args); },
            description["relay"].toObject()["port"].toInt());
    }
    ~Servers() { closesocket(socket); }

    void start(const Options& options) {
        QString command =
            QString("\"%1\" --control --dir \"%2\"")
                .arg(QDir::toNativeSeparators("Z:" HALVORUNE_LINUX_STAGE), unix_path(dir.path()));
        if (options.advertised_relay_port)
            command += " --advertise-relay-port " + QString::number(options.advertised_relay_port);
        std::wstring line = command.toStdWString();
        STARTUPINFOW startup{.cb = sizeof(STARTUPINFOW)};
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &process)) {
            qFatal("can't start %s (cmake --build --preset dev --target halvorune-stage): error %lu",
                   HALVORUNE_LINUX_STAGE, GetLastError());
        }
        if (process.hThread) CloseHandle(process.hThread);
        if (process.hProcess) CloseHandle(process.hProcess);
    }

    void connect_to_controls() {
        QJsonObject control;
        const auto deadline = std::chrono::steady_clock::now() + start_deadline;
        while (control.isEmpty()) {
            QFile file(dir.filePath("stage.json"));
            if (file.open(QIODevice::ReadOnly))
                control = QJsonDocument::fromJson(file.readAll())["control"].toObject();
            if (std::chrono::steady_clock::now() > deadline) qFatal("the stage program did not start");
            if (control.isEmpty()) QThread::msleep(20);
        }
        token = control["token"].toString();

        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(control["port"].toInt())};
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&answer_deadline_ms),
                   sizeof answer_deadline_ms);
        if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            qFatal("can't reach the stage's controls: error %d", WSAGetLastError());
        }
    }

    // Runs one of the stage's functions there.
    QJsonValue ask(const char* operation, const QJsonArray& args = {}) {
        const QByteArray request =
            QJsonDocument(QJsonObject{{"op", operation}, {"args", args}, {"token", token}})
                .toJson(QJsonDocument::Compact) +
            '\n';
        for (qsizetype sent = 0; sent < request.size();) {
            const int count =
                send(socket, request.constData() + sent, static_cast<int>(request.size() - sent), 0);
            if (count <= 0) qFatal("the stage's controls went away during %s", operation);
            sent += count;
        }
        while (!received.contains('\n')) {
            char buffer[65536];
            const int count = recv(socket, buffer, sizeof buffer, 0);
            if (count <= 0) qFatal("the stage did not answer %s", operation);
            received.append(buffer, count);
        }
        const qsizetype end = received.indexOf('\n');
        const QJsonObject answer = QJsonDocument::fromJson(received.left(end)).object();
        received.remove(0, end + 1);
        if (answer.contains("error"))
            qFatal("the stage refused %s: %s", operation, qUtf8Printable(answer["error"].toString()));
        return answer["result"];
    }

    QTemporaryDir dir;
    SOCKET socket = INVALID_SOCKET;
    QString token;
    QByteArray received;
    QJsonObject description;
    Settings settings;
    std::unique_ptr<RemoteRelay> relay;
};

namespace {

template <typename T, typename Read>
std::vector<T> list_of(const QJsonValue& value, Read read) {
    std::vector<T> items;
    for (const QJsonValue& item : value.toArray()) items.push_back(read(item.toObject()));
    return items;
}

}  // namespace

Stage::Stage(const Options& options) : servers_(std::make_unique<Servers>(options)) {}
Stage::~Stage() = default;

QUrl Stage::api_url() const {
    return servers_->description["api_url"].toString();
}
QUrl Stage::push_url() const {
    return servers_->description["push_url"].toString();
}
QUrl Stage::feed_url() const {
    return servers_->ask("feed_url").toString();
}
quint16 Stage::relay_port() const {
    return servers_->description["relay"].toObject()["port"].toInt();
}
QString Stage::client_id() const {
    return servers_->ask("client_id").toString();
}
QString Stage::password() const {
    return servers_->description["password"].toString();
}
QJsonObject Stage::description() const {
    return servers_->description;
}
QJsonObject Stage::launch_config(const QString& email) const {
    return servers_->ask("launch_config", {email}).toObject();
}

QString Stage::organisation_id() const {
    return servers_->description["organisation_id"].toString();
}
QString Stage::other_organisation_id() const {
    return servers_->ask("other_organisation_id").toString();
}
QString Stage::channel_id(const QString& name) const {
    return servers_->ask("channel_id", {name}).toString();
}
QString Stage::user_id(const QString& email) const {
    return servers_->ask("user_id", {email}).toString();
}
QString Stage::membership_id(const QString& email) const {
    return servers_->ask("membership_id", {email}).toString();
}

QString Stage::add_organisation(const QString& name) {
    return servers_->ask("add_organisation", {name}).toString();
}
QString Stage::add_channel(const QString& name, const QString& organisation_id) {
    return servers_->ask("add_channel", {name, organisation_id}).toString();
}
QString Stage::add_account(const AccountSeed& seed) {
    return servers_->ask("add_account", {to_json(seed)}).toString();
}
QString Stage::add_ended_broadcast(const BroadcastSeed& seed) {
    return servers_->ask("add_ended_broadcast", {to_json(seed)}).toString();
}
QString Stage::add_device(const QString& email, const QString& device_id) {
    return servers_->ask("add_device", {email, device_id}).toString();
}

void Stage::remove_channel(const QString& channel_id) {
    servers_->ask("remove_channel", {channel_id});
}
void Stage::clear_history() {
    servers_->ask("clear_history");
}
void Stage::forget_devices() {
    servers_->ask("forget_devices");
}
void Stage::set_role(const QString& email, Role role) {
    servers_->ask("set_role", {email, role_name(role)});
}
void Stage::set_platform_admin(const QString& email, bool is_admin) {
    servers_->ask("set_platform_admin", {email, is_admin});
}

Answer Stage::call(const QString& email, const QString& operation, QJsonObject params,
                   const QJsonObject& body) {
    return answer_from(servers_->ask("call", {email, operation, params, body}).toObject());
}
QString Stage::start_uplink(const QString& channel_id) {
    return servers_->ask("start_uplink", {channel_id}).toString();
}
QString Stage::go_live(const QString& channel_id, const QString& title) {
    return servers_->ask("go_live", {channel_id, title}).toString();
}

QString Stage::issue_token(const QString& email) {
    return servers_->ask("issue_token", {email}).toString();
}
QString Stage::last_code(const QString& email) const {
    return servers_->ask("last_code", {email}).toString();
}
void Stage::expire_codes() {
    servers_->ask("expire_codes");
}
void Stage::expire_tokens() {
    servers_->ask("expire_tokens");
}
void Stage::revoke_refresh_tokens() {
    servers_->ask("revoke_refresh_tokens");
}
void Stage::end_sign_ins(const QString& email, const QString& reason) {
    servers_->ask("end_sign_ins", {email, reason});
}
void Stage::set_google_account(const QString& email) {
    servers_->ask("set_google_account", {email});
}
void Stage::decline_next_google_sign_in() {
    servers_->ask("decline_next_google_sign_in");
}

SettingsChange::~SettingsChange() {
    if (stage_) stage_->set_settings(stage_->servers_->settings);
}

Settings& Stage::settings(SettingsChange&& change) {
    change.stage_ = this;
    return servers_->settings;
}

void Stage::set_settings(const Settings& settings) {
    servers_->settings = settings;
    servers_->ask("set_settings", {to_json(settings)});
}

void Stage::fail_next(const QString& operation, const Fault& fault, int times) {
    servers_->ask("fail_next", {operation, to_json(fault), times});
}
void Stage::cancel_faults() {
    servers_->ask("cancel_faults");
}
void Stage::hold_next(const QString& operation) {
    servers_->ask("hold_next", {operation});
}
int Stage::held(const QString& operation) const {
    return servers_->ask("held", {operation}).toInt();
}
void Stage::release(const QString& operation) {
    servers_->ask("release", {operation});
}
void Stage::release_as_failure(const QString& operation, const Fault& fault) {
    servers_->ask("release_as_failure", {operation, to_json(fault)});
}
std::vector<ReceivedRequest> Stage::requests(const QString& operation) const {
    return list_of<ReceivedRequest>(servers_->ask("requests", {operation}), request_from);
}
int Stage::count(const QString& operation) const {
    return servers_->ask("count", {operation}).toInt();
}
void Stage::clear_requests() {
    servers_->ask("clear_requests");
}

void Stage::set_api_up(bool up) {
    servers_->ask("set_api_up", {up});
}
void Stage::set_push_up(bool up) {
    servers_->ask("set_push_up", {up});
}
void Stage::restart_push() {
    servers_->ask("restart_push");
}

void Stage::publish(const QString& topic, const QString& type, const QJsonObject& data) {
    servers_->ask("publish", {topic, type, data});
}
QString Stage::live_topic() const {
    return servers_->ask("live_topic").toString();
}
QString Stage::control_room_topic() const {
    return servers_->ask("control_room_topic").toString();
}
int Stage::subscribers(const QString& topic) const {
    return servers_->ask("subscribers", {topic}).toInt();
}
int Stage::push_connections() const {
    return servers_->ask("push_connections").toInt();
}
std::vector<QJsonObject> Stage::push_messages() const {
    return list_of<QJsonObject>(servers_->ask("push_messages"), [](const QJsonObject& item) { return item; });
}
void Stage::close_push_connections(int close_code) {
    servers_->ask("close_push_connections", {close_code});
}
void Stage::send_push_text(const QString& text) {
    servers_->ask("send_push_text", {text});
}

Relay& Stage::relay() {
    return *servers_->relay;
}

std::vector<QJsonObject> Stage::diagnostics() const {
    return list_of<QJsonObject>(servers_->ask("diagnostics"), [](const QJsonObject& item) { return item; });
}
std::vector<CrashReport> Stage::crash_reports() const {
    return list_of<CrashReport>(servers_->ask("crash_reports"), crash_report_from);
}

}  // namespace halvorune::stage
