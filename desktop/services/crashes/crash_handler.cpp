#include "desktop/services/crashes/crash_handler.h"

#include <QDir>

#include "platform/process.h"

namespace halvorune::desktop::crash {
namespace {

std::filesystem::path native_path(const QString& path) {
    return QFileInfo(path).filesystemAbsoluteFilePath().make_preferred();
}

}  // namespace

QString crash_handler_path() {
    return QString("halvorune-crash-handler") + platform::executable_suffix;
}

bool CrashHandler::start(const Options& options, QString* error) {
    const auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (started_) return true;
    if (const QFileInfo program(options.handler); !program.isFile() || !program.isExecutable()) {
        return fail("no crash handler at " + options.handler);
    }
    if (!QDir().mkpath(options.database)) return fail("can't make " + options.database);

    std::vector<std::filesystem::path> attachments;
    for (const QString& attachment : options.attachments) attachments.push_back(native_path(attachment));
    started_ =
        client_.StartHandler(native_path(options.handler), native_path(options.database), /*metrics_dir=*/{},
                             /*url=*/{}, /*http_proxy=*/{}, options.annotations, /*arguments=*/{},
                             /*restartable=*/false, /*asynchronous_start=*/false, attachments);
    return started_ || fail("the crash handler didn't start");
}

void CrashHandler::replace_attachment(const QString& old_path, const QString& new_path) {
    if (!started_ || old_path == new_path) return;
    client_.RemoveAttachment(native_path(old_path));
    client_.AddAttachment(native_path(new_path));
}

}  // namespace halvorune::desktop::crash
