// What a deployment fixes for one run. Loaded once at start-up and read-only afterwards.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

#include "base/result.h"
#include "desktop/core/command_line.h"

namespace halvorune::desktop {

struct LaunchConfig {
    static constexpr int format_version = 1;
    static constexpr int most_window_extent = 16384;  // Far beyond any screen, short of a window's memory.
    static constexpr qint64 most_file_bytes = 1024 * 1024;

    struct Auth {
        bool use_cognito = false;
        QUrl domain;
        QString client_id;
        QString region;
    };
    struct Update {
        QString channel;
        QUrl feed_url;
    };
    struct SignIn {
        QString email;
        QString password;
    };
    struct Window {
        QString title_suffix;
        std::optional<int> x, y, width, height;
    };
    struct AutopilotStream {
        QString channel;  // The Channel's name.
        QString source;
        QString go_live_title;
        std::optional<double> go_live_after_ready_s;
        QString note;
    };
    struct AutopilotVisit {
        QStringList screens;
        double start_s = 10;
        double every_s = 5;
    };
    struct Autopilot {
        std::optional<AutopilotStream> stream;
        std::optional<AutopilotVisit> visit;
        // Tells the drawing to act as if its device were lost this long after the Workspace opens, as a
        // removed graphics adapter does, to watch the picture come back.
        std::optional<double> lose_device_after_s;
    };

    QString stage;
    QUrl api_url;
    QUrl push_url;
    Auth auth;
    Update update;
    std::optional<SignIn> sign_in;  // On the local stage only.
    QString organisation_id;
    Window window;
    Autopilot autopilot;  // On the local stage only.
    QString log_file;
    QString profile;
    QString status_file;
    QString config_file;
    QString environment_file;
};

inline bool is_local_stage(const QString& stage) {
    return stage == u"local";
}

// Where the process's surroundings say that configuration lies.
struct LaunchConfigEnv {
    QString config_file;       // From HALVORUNE_APP_CONFIG.
    QString environment_file;  // Beside the executable; it need not exist.
};

LaunchConfigEnv launch_config_env();
QString executable_path();  // Empty when the system does not tell.
QString environment_file_path(const QString& executable);

// Lays the configuration file over the environment file and validates the result.
Result<LaunchConfig, QString> load_launch_config(const CommandLine& command_line, const LaunchConfigEnv& env,
                                                 const QString& default_profile, bool release);

// The first failure, or the configuration without its paths.
Result<LaunchConfig, QString> validate_launch_config(const QJsonObject& json, bool release);

// The document of --print-config. It never holds the password.
QJsonObject print_launch_config(const LaunchConfig& config);

// Where a failed start is reported: found even when the configuration does not validate.
QUrl diagnostics_api_url(const CommandLine& command_line, const LaunchConfigEnv& env, const QString& profile);

}  // namespace halvorune::desktop
