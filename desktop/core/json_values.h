// In the JSON that the program writes, whatever is missing is null, and never "" or 0.
#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

namespace halvorune::desktop {

inline QJsonValue or_null(const QString& text) {
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

template <typename Value>
QJsonValue or_null(const std::optional<Value>& value) {
    return value ? QJsonValue(*value) : QJsonValue();
}

}  // namespace halvorune::desktop
