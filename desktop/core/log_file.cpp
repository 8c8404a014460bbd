#include "desktop/core/log_file.h"

#include <QDir>
#include <QFileInfo>

#include "platform/files.h"

namespace halvorune::desktop {
namespace {

std::filesystem::path native_path(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

constexpr char not_regular[] = "not a regular file";

// Opened so that a reader never stops the rotation, and the rotation never stops a reader.
bool open_shared(QFile& file, const QString& path, bool truncate) {
    const int descriptor = platform::open_shared_for_append(native_path(path), truncate);
    if (descriptor < 0) return false;
    // The descriptor appends already; Qt would also seek, which a pipe refuses.
    if (file.open(descriptor, QIODevice::WriteOnly | QIODevice::Text, QFileDevice::AutoCloseHandle)) {
        return true;
    }
    QFile adopted;  // Closes the descriptor.
    adopted.open(descriptor, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
    return false;
}

// A file that a reader holds open may stay behind, or linger under its name until the reader lets go.
void discard(const QString& path) {
    if (QFile::remove(path) || !QFileInfo::exists(path)) return;
    const QString aside = path + ".old";
    QFile::remove(aside);
    if (QFile::rename(path, aside)) QFile::remove(aside);
}

// For a reader that won't let the file be renamed: the lines are copied into the older generation.
bool copy_over(const QString& from, const QString& to) {
    QFile source(from);
    QFile target;
    if (!source.open(QIODevice::ReadOnly) || !open_shared(target, to, true)) return false;
    return target.write(source.readAll()) == source.size();
}

}  // namespace

bool LogFile::open(const QString& path, QString* why) {
    file_.close();
    path_.clear();
    const auto refuse = [why](const QString& reason) {
        if (why) *why = reason;
        return false;
    };
    if (const QFileInfo info(path); info.exists() && !info.isFile()) return refuse(not_regular);
    QDir().mkpath(QFileInfo(path).absolutePath());
    path_ = path;
    if (!reopen(QIODevice::Append)) return refuse("can't be opened for writing");
    // Windows tells a pipe or a device from a file only once it is open.
    if (file_.isSequential()) {
        file_.close();
        path_.clear();
        return refuse(not_regular);
    }
    return true;
}

void LogFile::write(const QByteArray& line) {
    if (file_.isOpen() && size_ > 0 && size_ + line.size() > max_bytes_) rotate();
    if (!file_.isOpen()) return;
    file_.write(line);
    size_ += line.size();
}

void LogFile::flush() {
    if (!file_.isOpen()) return;
    file_.flush();
    size_ = file_.size();
}

bool LogFile::reopen(QIODevice::OpenModeFlag mode) {
    const bool opened = open_shared(file_, path_, mode == QIODevice::Truncate);
    size_ = opened ? file_.size() : 0;
    return opened;
}

void LogFile::rotate() {
    file_.close();
    const QString older = path_ + ".1";
    discard(older);
    const bool renamed = QFile::rename(path_, older);
    if (!renamed) copy_over(path_, older);
    reopen(renamed ? QIODevice::Append : QIODevice::Truncate);
}

}  // namespace halvorune::desktop
