#include "stage/stage.h"

#include <QTimer>

#include "stage/api/on_air.h"
#include "stage/api/presence.h"
#include "stage/api/router.h"
#include "stage/model/seed.h"
#include "stage/model/texts.h"
#include "stage/model/tokens.h"

namespace halvorune::stage {
namespace {

std::unique_ptr<Relay> start_relay() {
    auto relay = Relay::start();
    if (!relay) qFatal("the stage can't start its relay: %s", relay.error().c_str());
    return *std::move(relay);
}

QString id_of_made(const Answer& answer) {
    if (answer.status != status::created)
        qFatal("the stage refused: %s", qUtf8Printable(answer.body["detail"].toString()));
    return answer.body["id"].toString();
}

}  // namespace

struct Stage::Servers {
    explicit Servers(const Options& options) : service{.options = options, .relay = start_relay()} {
        service.api_url = http.url();
        QObject::connect(&ticker, &QTimer::timeout, [this] { tick(); });
        ticker.start(presence_interval);
    }

    User& user(const QString& email) {
        User* found = store.find_user(email);
        if (!found) qFatal("the stage has no account %s", qUtf8Printable(email));
        return *found;
    }

    Membership& membership(const QString& email) {
        Membership* found = store.find_membership(user(email).id, seed.organisation_id);
        if (!found) qFatal("%s is not in the seeded organisation", qUtf8Printable(email));
        return *found;
    }

    // One sign-in for each account that a test acts as, and whatever lifetimes the test has set.
    QString acting_bearer(const QString& email) {
        const SignIn*& sign_in = acting_sign_ins[email];
        if (!sign_in || !end_reason(*sign_in).isEmpty()) sign_in = &begin_sign_in(store, {}, user(email));
        return renewed_tokens(store, {}, *sign_in).value("id_token").toString();
    }

    void tick() {
        end_abandoned_uplinks(service);
        close_retired_streams(service);
        if (!service.settings.publish_presence) return;
        const std::vector<RelayPeer> peers = service.relay->peers();
        for (const Organisation& organisation : store.organisations) {
            const QString& id = organisation.id;
            Presence& presence = presences.try_emplace(id, id).first->second;
            service.push.publish(stage::control_room_topic(id), "presence.snapshot", id,
                                 presence.snapshot(store, peers));
        }
    }

    Service service;
    Store& store = service.store;
    const Seed seed = plant_seed(store);
    Router router{service};
    HttpServer http{std::bind_front(&Router::serve, &router)};
    std::map<QString, Presence> presences;
    std::map<QString, const SignIn*> acting_sign_ins;
    QTimer ticker;
};

Stage::Stage(const Options& options) : servers_(std::make_unique<Servers>(options)) {
    servers_->service.send_email = std::bind_front(&Stage::code_emailed, this);
}

Stage::~Stage() = default;

// Where it is

QUrl Stage::api_url() const {
    return servers_->service.api_url;
}

QUrl Stage::push_url() const {
    return servers_->service.push.url();
}

QUrl Stage::feed_url() const {
    return api_url().resolved(QUrl("/updates/"));
}

quint16 Stage::relay_port() const {
    return servers_->service.relay->port();
}

QString Stage::client_id() const {
    return app_client_id;
}

QString Stage::password() const {
    return servers_->seed.password;
}

QJsonObject Stage::description() const {
    return {{"api_url", api_url().toString()},
            {"push_url", push_url().toString()},
            {"relay", QJsonObject{{"host", relay_host}, {"port", relay_port()}}},
            {"organisation_id", organisation_id()},
            {"password", password()}};
}

QJsonObject Stage::launch_config(const QString& email) const {
    QJsonObject config{{"v", 1},
                       {"stage", "local"},
                       {"api_url", api_url().toString()},
                       {"push_url", push_url().toString()},
                       {"auth", QJsonObject{{"domain", api_url().toString()}, {"client_id", client_id()}}},
                       {"organisation_id", organisation_id()}};
    if (!email.isEmpty()) config["sign_in"] = QJsonObject{{"email", email}, {"password", password()}};
    if (!servers_->service.options.feed_dir.isEmpty()) {
        config["update"] = QJsonObject{{"channel", "local"}, {"feed_url", feed_url().toString()}};
    }
    return config;
}

// Records

QString Stage::organisation_id() const {
    return servers_->seed.organisation_id;
}

QString Stage::other_organisation_id() const {
    return servers_->seed.other_organisation_id;
}

QString Stage::channel_id(const QString& name) const {
    const Channel* channel =
        servers_->store.channels.first([&](const Channel& one) { return one.name == name; });
    if (!channel) qFatal("the stage has no Channel %s", qUtf8Printable(name));
    return channel->id;
}

QString Stage::user_id(const QString& email) const {
    return servers_->user(email).id;
}

QString Stage::membership_id(const QString& email) const {
    return servers_->membership(email).id;
}

QString Stage::add_organisation(const QString& name) {
    return servers_->store.add_organisation(name).id;
}

QString Stage::add_channel(const QString& name, const QString& organisation) {
    return servers_->store.add_channel(organisation.isEmpty() ? organisation_id() : organisation, name).id;
}

QString Stage::add_account(const AccountSeed& seed) {
    return stage::add_account(servers_->store, servers_->seed, seed).id;
}

QString Stage::add_ended_broadcast(const BroadcastSeed& seed) {
    return stage::add_ended_broadcast(servers_->store, seed).id;
}

QString Stage::add_device(const QString& email, const QString& device_id) {
    const Device device{.id = device_id.isEmpty() ? new_id("DEV") : device_id,
                        .user_id = user_id(email),
                        .platform = "windows"};
    return servers_->store.devices.add(device).id;
}

void Stage::remove_channel(const QString& channel_id) {
    Channel& channel = servers_->store.channels.at(channel_id);
    if (!channel.uplink_id.isEmpty()) end_uplink(servers_->service, channel);
    servers_->store.channels.remove([&](const Channel& one) { return &one == &channel; });
}

void Stage::clear_history() {
    servers_->store.broadcasts.remove(std::mem_fn(&Broadcast::ended));
}

void Stage::forget_devices() {
    servers_->store.devices = {};
}

void Stage::set_role(const QString& email, Role role) {
    servers_->membership(email).role = role;
}

void Stage::set_platform_admin(const QString& email, bool is_admin) {
    servers_->user(email).is_platform_admin = is_admin;
}

// Acting as somebody else

Answer Stage::call(const QString& email, const QString& operation, QJsonObject params,
                   const QJsonObject& body) {
    const Route& route = route_named(operation);
    if (route.path.contains("{organisation_id}") && !params.contains("organisation_id")) {
        params["organisation_id"] = organisation_id();
    }
    for (QJsonValueRef value : params) value = value.toVariant().toString();
    const HttpResponse response =
        servers_->router.run_as(servers_->acting_bearer(email), route, params, body);
    return {response.status, QJsonDocument::fromJson(response.body).object()};
}

QString Stage::start_uplink(const QString& channel_id) {
    return id_of_made(call(seeded::admin, "start_uplink_session", {{"channel_id", channel_id}},
                           {{"device_id", add_device(seeded::admin)}}));
}

QString Stage::go_live(const QString& channel_id, const QString& title) {
    if (servers_->store.channels.at(channel_id).uplink_id.isEmpty()) start_uplink(channel_id);
    return id_of_made(call(seeded::admin, "go_live", {{"channel_id", channel_id}}, {{"title", title}}));
}

// Signing in

QString Stage::issue_token(const QString& email) {
    return first_tokens(servers_->store, servers_->service.settings, servers_->user(email))
        .value("id_token")
        .toString();
}

QString Stage::last_code(const QString& email) const {
    const std::optional<EmailedCode>& code = servers_->user(email).code;
    return code ? code->digits : QString();
}

void Stage::expire_codes() {
    for (User& user : servers_->store.users) {
        if (user.code) user.code->expires_at = now();
    }
}

void Stage::expire_tokens() {
    servers_->store.bearers = {};
}

void Stage::revoke_refresh_tokens() {
    for (SignIn& sign_in : servers_->store.sign_ins) sign_in.refresh_token.clear();
}

void Stage::end_sign_ins(const QString& email, const QString& reason) {
    for (SignIn& sign_in : servers_->store.sign_ins) {
        if (sign_in.user_id == user_id(email)) sign_in.end_reason = reason;
    }
}

void Stage::set_google_account(const QString& email) {
    servers_->service.browser.google_account = email;
}

void Stage::decline_next_google_sign_in() {
    servers_->service.browser.declines_next = true;
}

// Requests

// The stage in this process reads its settings where they are changed.
SettingsChange::~SettingsChange() = default;

Settings& Stage::settings(SettingsChange&&) {
    return servers_->service.settings;
}

void Stage::set_settings(const Settings& settings) {
    servers_->service.settings = settings;
}

void Stage::fail_next(const QString& operation, const Fault& fault, int times) {
    for (int time = 0; time < times; ++time) servers_->router.fail_next(route_named(operation), fault);
}

void Stage::cancel_faults() {
    servers_->router.cancel_faults();
}

void Stage::hold_next(const QString& operation) {
    servers_->router.hold_next(route_named(operation));
}

int Stage::held(const QString& operation) const {
    return servers_->router.held(route_named(operation));
}

void Stage::release(const QString& operation) {
    servers_->router.release(route_named(operation));
}

void Stage::release_as_failure(const QString& operation, const Fault& fault) {
    servers_->router.release(route_named(operation), fault);
}

std::vector<ReceivedRequest> Stage::requests(const QString& operation) const {
    if (operation.isEmpty()) return servers_->router.requests();
    const QString& name = route_named(operation).name;
    std::vector<ReceivedRequest> found;
    std::ranges::copy_if(servers_->router.requests(), std::back_inserter(found),
                         [&](const ReceivedRequest& request) { return request.operation == name; });
    return found;
}

int Stage::count(const QString& operation) const {
    return static_cast<int>(requests(operation).size());
}

void Stage::clear_requests() {
    servers_->router.requests().clear();
}

// Outages

void Stage::set_api_up(bool up) {
    servers_->http.set_up(up);
}

void Stage::set_push_up(bool up) {
    servers_->service.push.set_up(up);
}

void Stage::restart_push() {
    set_push_up(false);
    set_push_up(true);
}

// Push

void Stage::publish(const QString& topic, const QString& type, const QJsonObject& data) {
    servers_->service.push.publish(topic, type, organisation_id(), data);
}

QString Stage::live_topic() const {
    return stage::live_topic(organisation_id());
}

QString Stage::control_room_topic() const {
    return stage::control_room_topic(organisation_id());
}

int Stage::subscribers(const QString& topic) const {
    return servers_->service.push.subscribers(topic);
}

int Stage::push_connections() const {
    return servers_->service.push.authenticated_connections();
}

std::vector<QJsonObject> Stage::push_messages() const {
    return servers_->service.push.messages();
}

void Stage::close_push_connections(int close_code) {
    servers_->service.push.close_connections(close_code);
}

void Stage::send_push_text(const QString& text) {
    servers_->service.push.send_text(text);
}

// Media and diagnostics

Relay& Stage::relay() {
    return *servers_->service.relay;
}

std::vector<QJsonObject> Stage::diagnostics() const {
    return servers_->store.diagnostics;
}

std::vector<CrashReport> Stage::crash_reports() const {
    std::vector<CrashReport> reports;
    for (const Crash& crash : servers_->store.crashes)
        reports.push_back({crash.id, crash.report, crash.dump});
    return reports;
}

}  // namespace halvorune::stage
