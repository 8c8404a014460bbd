// A cursor over one object of the launch configuration. A key that breaks its rule reads as absent, and
// only the first such failure is kept, as "<key path> <message>".
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace halvorune::desktop {

class ConfigReader {
public:
    enum class Presence { optional, required };

    explicit ConfigReader(QJsonObject object, QString prefix = {});

    const QString& error() const { return error_; }
    bool has(const QString& key) const;
    void fail(const QString& key, const QString& message);

    QString read_string(const QString& key, Presence presence = Presence::optional);
    // A string that, unless it is empty, matches the pattern as a whole.
    QString read_matching(const QString& key, const QString& pattern, const QString& message);
    QStringList read_string_list(const QString& key, Presence presence);
    std::optional<int> read_int(const QString& key, int minimum);
    std::optional<int> read_int(const QString& key, int minimum, int maximum);
    std::optional<double> read_number(const QString& key, double minimum);
    QUrl read_url(const QString& key, const QStringList& schemes);
    // Beyond the loopback addresses, only `remote_schemes` are accepted, unless that list is empty.
    QUrl read_url(const QString& key, const QStringList& schemes, const QStringList& remote_schemes);

    // What `read` makes of the nested object, given a reader of its own.
    template <typename Read>
    auto read_object(const QString& key, Read read) -> std::optional<decltype(read(*this))> {
        if (!has(key)) return std::nullopt;
        if (!object_.value(key).isObject()) {
            fail(key, "must be an object");
            return std::nullopt;
        }
        ConfigReader child(object_.value(key).toObject(), key_path(key));
        auto value = read(child);
        if (error_.isEmpty()) error_ = child.error_;
        return value;
    }

private:
    QString key_path(const QString& key) const;
    bool is_there(const QString& key, Presence presence);

    QJsonObject object_;
    QString prefix_;
    QString error_;
};

}  // namespace halvorune::desktop
