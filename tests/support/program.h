// The real program, run as a user would run it, with a profile and a status file of its own.
#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace halvorune::test {

class Program {
public:
    struct Outcome {
        int exit_code = -1;  // -1 after a crash, or when it did not end.
        QString out;
        QString err;
    };

    // An empty display is none. Nothing of the developer's own set-up reaches the program.
    explicit Program(const QString& display = {});
    ~Program();

    QString path(const QString& name) const { return dir_.filePath(name); }
    QString profile() const { return path("profile"); }
    void set_config(const QJsonObject& config);

    // Adds the profile and the status file to the arguments. May be called again after the program has ended.
    void start(const QStringList& arguments = {});
    // Runs the event loop meanwhile, so that a stage in this process keeps serving.
    Outcome wait();
    // With these arguments alone.
    Outcome run(const QStringList& arguments);

    QJsonObject status() const;
    QString log() const;
    QProcess& process() { return process_; }

    QString executable;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

private:
    void launch(const QStringList& arguments);

    QTemporaryDir dir_;
    QProcess process_;
};

}  // namespace halvorune::test
