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

// "5,000", whatever the system's language.
QString format_count(qsizetype count);

// Under a list that was cut where reading stopped: "The first 5,000 Channels are shown; there are more."
QString cut_list_text(qsizetype shown, const QString& plural);

// Text from outside (names, titles, notes, messages) goes through here before a widget lays it out, as
// laying out a megabyte takes minutes. No screen shows more of one text than `most_shown_characters`, so the
// rest is cut, with "…".
inline constexpr qsizetype most_shown_characters = 1000;
QString bounded_text(const QString& text);
// The same for a widget that wraps: a run of characters too long to be a word also breaks anywhere, so that
// it never widens its widget beyond the screen.
QString wrappable_text(const QString& text);

}  // namespace halvorune::desktop::kit
