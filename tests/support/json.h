// JSON objects written as text in a test.
#pragma once

#include <QJsonDocument>
#include <QJsonObject>

namespace halvorune::test {

inline QJsonObject json(const QByteArray& text) {
    return QJsonDocument::fromJson(text).object();
}

}  // namespace halvorune::test
