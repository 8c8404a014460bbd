#include "tests/support/secret_service.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <QFile>

#include <csignal>
#include <stdexcept>

#include "desktop/core/profile.h"
#include "tests/support/wait.h"

namespace halvorune::test {
namespace {

// It names no services, so the bus never starts a keyring of its own.
constexpr char bus_config[] = R"(<busconfig>
  <listen>%1</listen>
  <policy context="default">
    <allow own="*"/> <allow send_destination="*"/> <allow receive_sender="*"/>
  </policy>
</busconfig>)";

}  // namespace

SecretService::SecretService() {
    const QString config_file = home_.filePath("bus.conf");
    desktop::save_file(config_file, QString(bus_config).arg(bus_address()).toUtf8());
    start(bus_, "dbus-daemon", {"--nofork", "--print-address", "--config-file=" + config_file});
    if (!bus_.waitForReadyRead(patience.count())) throw std::runtime_error("the session bus didn't start");

    start(keyring_, "gnome-keyring-daemon", {"--foreground", "--unlock", "--components=secrets"},
          {{"LD_PRELOAD", HALVORUNE_SLOW_KEYRING}});
    keyring_.write("keyring password");
    keyring_.closeWriteChannel();
    keyring_.waitForBytesWritten(patience.count());
    if (!wait_until([this] { return has_default_keyring(); })) {
        throw std::runtime_error("the keyring didn't start");
    }
}

SecretService::~SecretService() {
    for (QProcess* process : {&keyring_, &bus_}) {
        process->kill();
        process->waitForFinished();
    }
}

void SecretService::freeze() {
    kill(static_cast<pid_t>(keyring_.processId()), SIGSTOP);
}

void SecretService::thaw() {
    kill(static_cast<pid_t>(keyring_.processId()), SIGCONT);
}

void SecretService::hold_changes() {
    desktop::save_file(home_.filePath("hold"), {});
}

void SecretService::release_changes() {
    QFile::remove(home_.filePath("hold"));
}

void SecretService::start(QProcess& process, const QString& program, const QStringList& arguments,
                          const QList<std::pair<QString, QString>>& variables) const {
    QProcessEnvironment environment;
    for (const auto& [name, value] : variables) environment.insert(name, value);
    environment.insert("HOME", home_.path());
    environment.insert("XDG_RUNTIME_DIR", home_.path());
    environment.insert("DBUS_SESSION_BUS_ADDRESS", bus_address());
    process.setProcessEnvironment(environment);
    // A session of its own: were the service in the test's process group, the kernel would continue the
    // stopped keyring, with a SIGHUP, as soon as that group lost its parent, and a frozen service would
    // answer. Out of the group, it ends with the test itself, as one that crashes or is killed.
    process.setChildProcessModifier([] {
        setsid();
        prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    process.start(program, arguments);
    if (!process.waitForStarted()) throw std::runtime_error("can't run " + program.toStdString());
}

bool SecretService::has_default_keyring() const {
    QProcess ask;
    start(ask, "dbus-send",
          {"--session", "--print-reply", "--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
           "org.freedesktop.Secret.Service.ReadAlias", "string:default"});
    return ask.waitForFinished() && ask.readAllStandardOutput().contains("/collection/");
}

}  // namespace halvorune::test
