// The log on disk: appended to, and rotated into one older generation, also while other programs read
// either. Not thread-safe.
#pragma once

#include <QFile>

namespace halvorune::desktop {

class LogFile {
public:
    explicit LogFile(qint64 max_bytes) : max_bytes_(max_bytes) {}

    // Only a regular file, or none yet, is taken: writing to a pipe blocks until somebody reads it. On
    // failure, `why` tells.
    bool open(const QString& path, QString* why = nullptr);
    // Does nothing while no file is open. Write errors are ignored: there is nowhere to report them.
    void write(const QByteArray& line);
    void flush();

private:
    bool reopen(QIODevice::OpenModeFlag mode);
    void rotate();

    const qint64 max_bytes_;
    QString path_;
    QFile file_;
    qint64 size_ = 0;  // Counted here, because asking the file flushes it.
};

}  // namespace halvorune::desktop
