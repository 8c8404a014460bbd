// How the service writes identifiers, times and texts. Callable from any thread.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace halvorune::desktop::api {

// An identifier is a prefix of three capitals, which tells its kind, and 15 of [a-z0-9].
bool check_id(const QString& text, const QString& prefix);

// Eight digits, the first not 0.
bool is_watermark_code(const QString& text);

// Invalid when the text isn't an ISO 8601 time. `utc_time_text` writes one.
QDateTime parse_time(const QString& text);

QString normalise_email(const QString& email);

// The service counts a surrogate pair as one character, and refuses half of one.
QString cut_text(const QString& text, int most_characters);

QByteArray compact_json(const QJsonObject& object);

}  // namespace halvorune::desktop::api
