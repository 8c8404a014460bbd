#include "desktop/core/launch_config.h"

#include <QDir>
#include <QFileInfo>

#include <string>

#include "base/build_info.h"
#include "desktop/core/config_reader.h"
#include "desktop/core/device_file.h"
#include "desktop/core/json_file.h"
#include "desktop/core/profile.h"
#include "platform/process.h"

namespace halvorune::desktop {
namespace {

bool has_environment_file(const LaunchConfigEnv& env) {
    return !env.environment_file.isEmpty() && QFileInfo::exists(env.environment_file);
}

QString in_file(const QString& path, const QString& message) {
    return path.isEmpty() ? message : QString("%1: %2").arg(path, message);
}

Result<QJsonObject, QString> read_environment_file(const QString& path, bool release) {
    static const QStringList allowed{"v", "stage", "api_url", "push_url", "auth", "update"};
    auto json = read_json_object_file(path, LaunchConfig::most_file_bytes);
    if (!json) return json;
    for (const QString& key : json->keys()) {
        if (allowed.contains(key)) continue;
        return Failure{
            QString("%1 may hold only v, stage, api_url, push_url, auth and update, not %2").arg(path, key)};
    }
    if (const auto alone = validate_launch_config(*json, release); !alone) {
        return Failure{in_file(path, alone.error())};
    }
    return json;
}

QUrl api_url_in(const QString& path) {
    if (path.isEmpty()) return {};
    const auto json = read_json_object_file(path, LaunchConfig::most_file_bytes);
    const QStringList remote_schemes = is_release_build ? QStringList{"https"} : QStringList{};
    return json ? ConfigReader(*json).read_url("api_url", {"http", "https"}, remote_schemes) : QUrl();
}

QUrl api_url_from_files(const CommandLine& command_line, const LaunchConfigEnv& env) {
    const QUrl url = api_url_in(command_line.config.value_or(env.config_file));
    return url.isEmpty() ? api_url_in(env.environment_file) : url;
}

}  // namespace

QString executable_path() {
    std::basic_string<WCHAR> path(32768, 0);
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return QDir::fromNativeSeparators(QStringView(path).toString());
}

QString environment_file_path(const QString& executable) {
    return executable.isEmpty() ? QString()
                                : QFileInfo(executable).dir().filePath("halvorune-environment.json");
}

LaunchConfigEnv launch_config_env() {
    // A relative path names a file in the folder that the member started the program in, as on its
    // command line.
    QString config_file = qEnvironmentVariable("HALVORUNE_APP_CONFIG");
    const QString started_in = QString::fromStdString(platform::start_folder());
    if (!config_file.isEmpty() && !started_in.isEmpty())
        config_file = QDir(started_in).absoluteFilePath(config_file);
    return {.config_file = config_file, .environment_file = environment_file_path(executable_path())};
}

Result<LaunchConfig, QString> load_launch_config(const CommandLine& command_line, const LaunchConfigEnv& env,
                                                 const QString& default_profile, bool release) {
    QJsonObject json{{"v", LaunchConfig::format_version}};
    const QString environment_file = has_environment_file(env) ? env.environment_file : QString();
    if (!environment_file.isEmpty()) {
        const auto environment = read_environment_file(environment_file, release);
        if (!environment) return Failure{environment.error()};
        json = *environment;
    }

    const QString config_file = command_line.config.value_or(env.config_file);
    if (!config_file.isEmpty()) {
        const auto overrides = read_json_object_file(config_file, LaunchConfig::most_file_bytes);
        if (!overrides) return Failure{overrides.error()};
        for (const QString& key : overrides->keys()) json.insert(key, overrides->value(key));
    }

    auto config = validate_launch_config(json, release);
    if (!config) return Failure{in_file(config_file, config.error())};
    config->config_file = config_file;
    config->environment_file = environment_file;
    config->profile = QDir::cleanPath(command_line.profile.value_or(default_profile));
    config->status_file = command_line.status_file.value_or(QString());
    if (config->log_file.isEmpty()) config->log_file = default_log_path(config->profile);
    return config;
}

QUrl diagnostics_api_url(const CommandLine& command_line, const LaunchConfigEnv& env,
                         const QString& profile) {
    const auto config = load_launch_config(command_line, env, profile, is_release_build);
    if (config && !config->api_url.isEmpty()) return config->api_url;
    if (QUrl url = api_url_from_files(command_line, env); !url.isEmpty()) return url;
    const auto device = read_device_file(device_file_path(profile));
    return device ? QUrl(device->api_url) : QUrl();
}

}  // namespace halvorune::desktop
