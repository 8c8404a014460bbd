#include "desktop/core/config_reader.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace halvorune::desktop {

ConfigReader::ConfigReader(QJsonObject object, QString prefix)
    : object_(std::move(object)), prefix_(std::move(prefix)) {}

QString ConfigReader::key_path(const QString& key) const {
    return prefix_.isEmpty() ? key : prefix_ + u'.' + key;
}

bool ConfigReader::has(const QString& key) const {
    return object_.contains(key) && !object_.value(key).isNull();
}

void ConfigReader::fail(const QString& key, const QString& message) {
    if (error_.isEmpty()) error_ = QString("%1 %2").arg(key_path(key), message);
}

bool ConfigReader::is_there(const QString& key, Presence presence) {
    if (!has(key) && presence == Presence::required) fail(key, "is required");
    return has(key);
}

QString ConfigReader::read_string(const QString& key, Presence presence) {
    if (!is_there(key, presence)) return {};
    const QJsonValue value = object_.value(key);
    if (!value.isString()) {
        fail(key, "must be a string");
    } else if (presence == Presence::required && value.toString().isEmpty()) {
        fail(key, "must not be empty");
    }
    return value.toString();
}

QString ConfigReader::read_matching(const QString& key, const QString& pattern, const QString& message) {
    QString text = read_string(key);
    const QRegularExpression form(QRegularExpression::anchoredPattern(pattern));
    if (text.isEmpty() || form.match(text).hasMatch()) return text;
    fail(key, message);
    return {};
}

QStringList ConfigReader::read_string_list(const QString& key, Presence presence) {
    if (!is_there(key, presence)) return {};
    const QJsonValue value = object_.value(key);
    QStringList list;
    for (const QJsonValue element : value.toArray()) list.append(element.toString());
    if (value.isArray() && !list.contains(QString())) return list;
    fail(key, "must be an array of strings");
    return {};
}

std::optional<int> ConfigReader::read_int(const QString& key, int minimum) {
    if (!has(key)) return std::nullopt;
    const double number = object_.value(key).toDouble(std::nan(""));
    if (number == std::floor(number) && number >= minimum && number <= std::numeric_limits<int>::max()) {
        return static_cast<int>(number);
    }
    fail(key, QString("must be an integer, at least %1").arg(minimum));
    return std::nullopt;
}

std::optional<int> ConfigReader::read_int(const QString& key, int minimum, int maximum) {
    const std::optional<int> number = read_int(key, minimum);
    if (!number || *number <= maximum) return number;
    fail(key, QString("must be an integer from %1 to %2").arg(minimum).arg(maximum));
    return std::nullopt;
}

std::optional<double> ConfigReader::read_number(const QString& key, double minimum) {
    if (!has(key)) return std::nullopt;
    const double number = object_.value(key).toDouble(std::nan(""));
    if (number >= minimum) return number;
    fail(key, QString("must be a number, at least %1").arg(minimum));
    return std::nullopt;
}

QUrl ConfigReader::read_url(const QString& key, const QStringList& schemes,
                            const QStringList& remote_schemes) {
    QUrl url = read_url(key, schemes);
    if (url.isEmpty() || remote_schemes.isEmpty() || remote_schemes.contains(url.scheme())) return url;
    static const QRegularExpression loopback(
        QRegularExpression::anchoredPattern(
            R"(localhost|127(?:\.(?:25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)){3}|::1)"),
        QRegularExpression::CaseInsensitiveOption);
    if (loopback.match(url.host()).hasMatch()) return url;
    fail(key, QString("must be a %1 URL").arg(remote_schemes.join(" or ")));
    return {};
}

QUrl ConfigReader::read_url(const QString& key, const QStringList& schemes) {
    const QString text = read_string(key);
    if (text.isEmpty()) return {};
    QUrl url(text, QUrl::StrictMode);
    if (url.isValid() && schemes.contains(url.scheme()) && !url.host().isEmpty()) return url;
    fail(key, QString("must be a %1 URL").arg(schemes.join(" or ")));
    return {};
}

}  // namespace halvorune::desktop
