// The launch configuration and the environment file beside the program, as anyone who can write them may.
// Whatever they hold, a release build takes no password, only the local stage takes one, and the printed
// configuration never shows it.
#include "desktop/core/launch_config.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "tests/fuzz/input.h"
#include "tests/fuzz/require.h"

namespace halvorune::desktop {
namespace {

bool shows_a_password(const QJsonValue& value) {
    if (value.isArray()) return std::ranges::any_of(value.toArray(), shows_a_password);
    const QJsonObject object = value.toObject();
    for (auto member = object.begin(); member != object.end(); ++member) {
        if (member.key() == u"password" && member.value() != QJsonValue("<redacted>")) return true;
        if (shows_a_password(member.value())) return true;
    }
    return false;
}

void check(const Result<LaunchConfig, QString>& config, bool release) {
    if (!config) {
        test::require(!config.error().isEmpty());
        return;
    }
    if (config->sign_in && !config->sign_in->password.isEmpty())
        test::require(!release && is_local_stage(config->stage));
    test::require(!shows_a_password(print_launch_config(*config)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QList<QByteArray> files = test::pieces_of(data, size, 2);
    const QJsonObject json = QJsonDocument::fromJson(files[0]).object();
    const LaunchConfigEnv env{.config_file = test::scratch_file("config.json", files[0]),
                              .environment_file = test::scratch_file("halvorune-environment.json", files[1])};
    const QString profile = test::scratch().filePath("profile");
    for (const bool release : {false, true}) {
        check(validate_launch_config(json, release), release);
        check(load_launch_config({}, env, profile, release), release);
    }
    return 0;
}

}  // namespace halvorune::desktop
