// How the service writes identifiers, times and e-mail addresses. Callable from any thread.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

namespace halvorune::desktop::api {

// An identifier is a prefix of three capitals, which tells its kind, and 15 of [a-z0-9].
bool check_id(const QString& text, const QString& prefix);

// "2026-12-12T23:00:00.000Z", from milliseconds since the Unix epoch.
QString time_text(std::int64_t time_ms);

// Invalid when the text isn't an ISO 8601 time.
QDateTime parse_time(const QString& text);

QString normalise_email(const QString& email);

}  // namespace halvorune::desktop::api
