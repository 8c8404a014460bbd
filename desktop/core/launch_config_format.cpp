// The launch configuration as JSON: validating it, and printing it. Keys are read in the order in which
// their failures rank, which designated initialisers keep.
#include <QJsonArray>

#include <algorithm>
#include <limits>

#include "desktop/core/config_reader.h"
#include "desktop/core/json_values.h"
#include "desktop/core/launch_config.h"

namespace halvorune::desktop {
namespace {

constexpr auto required = ConfigReader::Presence::required;

bool holds_password(const QJsonValue& value) {
    const QJsonObject object = value.toObject();
    const QJsonArray array = value.toArray();
    return object.contains("password") || std::any_of(object.begin(), object.end(), holds_password) ||
           std::any_of(array.begin(), array.end(), holds_password);
}

QString read_stage(ConfigReader& in, bool release) {
    static const QStringList stages{"local", "dev", "staging", "prod"};
    QString stage = in.read_string("stage");
    if (stage.isEmpty()) return release ? "prod" : "local";
    if (!stages.contains(stage)) in.fail("stage", "must be one of " + stages.join(", "));
    return stage;
}

// A release build speaks in the clear only to this machine.
QStringList remote_schemes(bool release, const char* secure) {
    return release ? QStringList{secure} : QStringList{};
}

LaunchConfig::Auth read_auth(ConfigReader& in, bool release) {
    return {.domain = in.read_url("domain", {"http", "https"}, remote_schemes(release, "https")),
            .client_id = in.read_string("client_id"),
            .region = in.read_string("region")};
}

LaunchConfig::Update read_update(ConfigReader& in, bool release) {
    return {.channel = in.read_matching("channel", "[a-z][a-z0-9-]*",
                                        "must be lowercase letters, digits and hyphens"),
            .feed_url = in.read_url("feed_url", {"https", "http"}, remote_schemes(release, "https"))};
}

LaunchConfig::Window read_window(ConfigReader& in) {
    constexpr int anywhere = std::numeric_limits<int>::min();
    return {.title_suffix = in.read_string("title_suffix"),
            .x = in.read_int("x", anywhere),
            .y = in.read_int("y", anywhere),
            .width = in.read_int("width", 1, LaunchConfig::most_window_extent),
            .height = in.read_int("height", 1, LaunchConfig::most_window_extent)};
}

LaunchConfig::SignIn read_sign_in(ConfigReader& in) {
    return {.email = in.read_string("email", required), .password = in.read_string("password")};
}

LaunchConfig::AutopilotStream read_stream(ConfigReader& in) {
    return {.channel = in.read_string("channel", required),
            .source = in.read_string("source"),
            .go_live_title = in.read_string("go_live_title"),
            .go_live_after_ready_s = in.read_number("go_live_after_ready_s", 0),
            .note = in.read_string("note")};
}

LaunchConfig::AutopilotVisit read_visit(ConfigReader& in) {
    const LaunchConfig::AutopilotVisit defaults;
    return {.screens = in.read_string_list("screens", required),
            .start_s = in.read_number("start_s", 0).value_or(defaults.start_s),
            .every_s = in.read_number("every_s", 0.1).value_or(defaults.every_s)};
}

LaunchConfig::Autopilot read_autopilot(ConfigReader& in) {
    return {.stream = in.read_object("stream", read_stream),
            .visit = in.read_object("visit", read_visit),
            .lose_device_after_s = in.read_number("lose_device_after_s", 0)};
}

template <typename Number>
void insert_when_set(QJsonObject& object, const char* key, std::optional<Number> number) {
    if (number) object.insert(key, *number);
}

QJsonObject print_window(const LaunchConfig::Window& window) {
    QJsonObject json{{"title_suffix", window.title_suffix}};
    insert_when_set(json, "x", window.x);
    insert_when_set(json, "y", window.y);
    insert_when_set(json, "width", window.width);
    insert_when_set(json, "height", window.height);
    return json;
}

QJsonObject print_autopilot(const LaunchConfig::Autopilot& autopilot) {
    QJsonObject json;
    if (const auto& stream = autopilot.stream) {
        QJsonObject printed{{"channel", stream->channel},
                            {"source", stream->source},
                            {"go_live_title", stream->go_live_title},
                            {"note", stream->note}};
        insert_when_set(printed, "go_live_after_ready_s", stream->go_live_after_ready_s);
        json.insert("stream", printed);
    }
    if (const auto& visit = autopilot.visit) {
        json.insert("visit", QJsonObject{{"screens", QJsonArray::fromStringList(visit->screens)},
                                         {"start_s", visit->start_s},
                                         {"every_s", visit->every_s}});
    }
    insert_when_set(json, "lose_device_after_s", autopilot.lose_device_after_s);
    return json;
}

}  // namespace

Result<LaunchConfig, QString> validate_launch_config(const QJsonObject& json, bool release) {
    constexpr int version = LaunchConfig::format_version;
    if (!json.contains("v")) return Failure{QString("v is required (%1)").arg(version)};
    if (json.value("v").toInt() != version) {
        return Failure{QString("v must be %1: this app doesn't know that config version").arg(version)};
    }

    ConfigReader in(json);
    LaunchConfig config{.stage = read_stage(in, release)};
    const bool local = is_local_stage(config.stage);
    if (holds_password(json)) {
        if (release) return Failure{"a release build refuses a config that holds a password"};
        if (!local) {
            return Failure{
                QString("a password is only accepted when stage is local, not %1").arg(config.stage)};
        }
    }

    config.api_url = in.read_url("api_url", {"http", "https"}, remote_schemes(release, "https"));
    config.push_url = in.read_url("push_url", {"ws", "wss"}, remote_schemes(release, "wss"));
    const auto read_auth_here = [release](ConfigReader& auth) { return read_auth(auth, release); };
    config.auth = in.read_object("auth", read_auth_here).value_or(LaunchConfig::Auth{});
    config.auth.use_cognito = !local;
    const auto read_update_here = [release](ConfigReader& update) { return read_update(update, release); };
    config.update = in.read_object("update", read_update_here).value_or(LaunchConfig::Update{});
    config.organisation_id =
        in.read_matching("organisation_id", "ORG[a-z0-9]{15}", "must be an Organisation ID (ORG…)");
    config.window = in.read_object("window", read_window).value_or(LaunchConfig::Window{});
    const auto sign_in = in.read_object("sign_in", read_sign_in);
    const auto autopilot = in.read_object("autopilot", read_autopilot);
    config.log_file = in.read_string("log_file");
    if (!in.error().isEmpty()) return Failure{in.error()};

    if (local) {
        config.sign_in = sign_in;
        config.autopilot = autopilot.value_or(LaunchConfig::Autopilot{});
    }
    return config;
}

QJsonObject print_launch_config(const LaunchConfig& config) {
    QJsonObject json{
        {"v", LaunchConfig::format_version},
        {"stage", config.stage},
        {"api_url", or_null(config.api_url.toString())},
        {"push_url", or_null(config.push_url.toString())},
        {"auth", QJsonObject{{"pool", config.auth.use_cognito ? "cognito" : "local"},
                             {"domain", or_null(config.auth.domain.toString())},
                             {"client_id", or_null(config.auth.client_id)},
                             {"region", or_null(config.auth.region)}}},
        {"update", QJsonObject{{"channel", or_null(config.update.channel)},
                               {"feed_url", or_null(config.update.feed_url.toString())}}},
        {"organisation_id", or_null(config.organisation_id)},
        {"window", print_window(config.window)},
        {"autopilot", print_autopilot(config.autopilot)},
        {"log_file", config.log_file},
        {"profile", config.profile},
        {"status_file", or_null(config.status_file)},
        {"config_file", or_null(config.config_file)},
        {"environment_file", or_null(config.environment_file)},
    };
    if (config.sign_in) {
        QJsonObject sign_in{{"email", config.sign_in->email}};
        if (!config.sign_in->password.isEmpty()) sign_in.insert("password", "<redacted>");
        json.insert("sign_in", sign_in);
    }
    return json;
}

}  // namespace halvorune::desktop
