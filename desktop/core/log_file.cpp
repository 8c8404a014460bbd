#include "desktop/core/log_file.h"

#include <QDir>
#include <QFileInfo>

namespace halvorune::desktop {

bool LogFile::open(const QString& path) {
    file_.close();
    QDir().mkpath(QFileInfo(path).absolutePath());
    file_.setFileName(path);
    return reopen(QIODevice::Append);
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
    const bool opened = file_.open(QIODevice::WriteOnly | QIODevice::Text | mode);
    size_ = file_.size();
    return opened;
}

void LogFile::rotate() {
    file_.close();
    const QString older = file_.fileName() + ".1";
    QFile::remove(older);
    reopen(QFile::rename(file_.fileName(), older) ? QIODevice::Append : QIODevice::Truncate);
}

}  // namespace halvorune::desktop
