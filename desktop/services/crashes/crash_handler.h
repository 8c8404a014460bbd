// Starts the program that writes a report when this one crashes, and tells it what to attach. That program
// uploads nothing, and cannot be stopped: it ends with this one. UI thread only.
#pragma once

#include <QStringList>

#include <map>
#include <string>

#include "platform/crash_client.h"

namespace halvorune::desktop::crash {

// The handler program's file name.
QString crash_handler_path();

class CrashHandler {
public:
    struct Options {
        QString handler;
        QString database;
        std::map<std::string, std::string> annotations;
        QStringList attachments;  // Copied as they are at the moment of the crash.
    };

    // True at once when it has started before.
    bool start(const Options& options, QString* error = nullptr);
    bool started() const { return started_; }

    void replace_attachment(const QString& old_path, const QString& new_path);

private:
    crashpad::CrashpadClient client_;
    bool started_ = false;
};

}  // namespace halvorune::desktop::crash
