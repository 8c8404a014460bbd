// Small texts that several screens show alike.
#pragma once

#include <QString>

namespace halvorune::desktop::kit {

// Emphasis inside rich text; `text` itself is escaped.
QString strong(const QString& text);

// An ISO 8601 time in the local zone, as "3 Mar 2025" or "3 Mar · 14:05". Empty when it does not parse.
QString format_date(const QString& iso);
QString format_date_time(const QString& iso);

// "01:05", or "1:00:00" from an hour on. Empty when negative.
QString format_duration(qint64 seconds);

// The first character, or that of each of the first two words, in upper case.
QString initial(const QString& text);
QString initials(const QString& text);

QString watching_elsewhere_text();

}  // namespace halvorune::desktop::kit
