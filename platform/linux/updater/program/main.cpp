// halvorune-updater [--restart ARGUMENT...]: waits for the program that started it to end, installs the
// downloaded release, and starts the program again if asked to, whether or not that worked.
#include <unistd.h>

#include <QStandardPaths>
#include <QTime>

#include <cstdio>
#include <cstring>
#include <iostream>

#include "platform/linux/companion.h"
#include "platform/linux/updater/installation.h"

namespace halvorune::platform::updater {
namespace {

// Where the program's next start looks for it.
void log_error(const Installation& installation, const QString& message) {
    QString user_data = qEnvironmentVariable("LOCALAPPDATA");
    if (user_data.isEmpty())
        user_data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString folder = user_data + "/velopack";
    QFile log(QString("%1/velopack_%2.log").arg(folder, installation.id()));
    if (!QDir().mkpath(folder) || !log.open(QIODevice::Append)) return;
    log.write(QString("[update:%1] [%2] [ERROR] %3\n")
                  .arg(QString::number(getpid()), QTime::currentTime().toString(Qt::ISODate), message)
                  .toUtf8());
}

void wait_for_program_to_end() {
    char ignored = 0;
    while (TEMP_FAILURE_RETRY(read(STDIN_FILENO, &ignored, 1)) > 0) {
    }
}

bool apply(const Installation& installation) {
    try {
        installation.apply_pending();
        return true;
    } catch (const std::exception& error) {
        log_error(installation, error.what());
        return false;
    }
}

int run(std::vector<std::string> arguments) {
    const std::optional<Installation> installation = Installation::locate();
    if (!installation) {
        std::cerr << "halvorune-updater is started by an installed halvorune\n";
        return 2;
    }
    wait_for_program_to_end();
    const bool applied = apply(*installation);
    if (arguments.empty() || arguments.front() != "--restart") return applied ? 0 : 1;

    arguments.front() = QFile::encodeName(installation->current_program()).toStdString();
    replace_process(arguments);
    log_error(*installation, QString("can't start the program again: ") + std::strerror(errno));
    return 1;
}

}  // namespace
}  // namespace halvorune::platform::updater

int main(int argc, char** argv) {
    return halvorune::platform::updater::run({argv + 1, argv + argc});
}
