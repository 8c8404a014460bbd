// A private session bus with an unlocked, empty keyring on it, so that no test touches the user's own.
#pragma once

#include <QProcess>
#include <QTemporaryDir>

namespace halvorune::test {

class SecretService {
public:
    // Returns once secrets can be stored; throws when it cannot be started.
    SecretService();
    ~SecretService();

    // The value for DBUS_SESSION_BUS_ADDRESS.
    QString bus_address() const { return "unix:path=" + home_.filePath("bus"); }

    // Makes the service stop answering, without leaving the bus, and answer again.
    void freeze();
    void thaw();

    // Makes the service answer look-ups but leave each change unfinished, and then finish them.
    void hold_changes();
    void release_changes();

private:
    void start(QProcess& process, const QString& program, const QStringList& arguments,
               const QList<std::pair<QString, QString>>& variables = {}) const;
    bool has_default_keyring() const;

    QTemporaryDir home_;
    QProcess bus_;
    QProcess keyring_;
};

}  // namespace halvorune::test
