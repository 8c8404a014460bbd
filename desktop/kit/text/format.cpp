#include "desktop/kit/text/format.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <QTextBoundaryFinder>

#include "desktop/api/formats.h"
#include "desktop/kit/style/colours.h"

namespace halvorune::desktop::kit {

namespace {

QString format_local(const QString& iso, const QString& format) {
    const QDateTime time = api::parse_time(iso);
    return time.isValid() ? time.toLocalTime().toString(format) : QString();
}

QString two_digits(qint64 number) {
    return QString::number(number).rightJustified(2, '0');
}

}  // namespace

QString strong(const QString& text) {
    return QString("<span style=\"color:%1;font-weight:600\">%2</span>")
        .arg(to_qcolor(colour::text).name(), text.toHtmlEscaped());
}

QString format_date(const QString& iso) {
    return format_local(iso, "d MMM yyyy");
}

QString format_date_time(const QString& iso) {
    return format_local(iso, "d MMM · HH:mm");
}

QString format_duration(qint64 seconds) {
    if (seconds < 0) return {};
    const QString within_hour = two_digits(seconds / 60 % 60) + ':' + two_digits(seconds % 60);
    const qint64 hours = seconds / 3600;
    return hours == 0 ? within_hour : QString::number(hours) + ':' + within_hour;
}

QString initial(const QString& text) {
    const QString trimmed = text.trimmed();
    const bool surrogate_pair = !trimmed.isEmpty() && trimmed.front().isHighSurrogate();
    return trimmed.left(surrogate_pair ? 2 : 1).toUpper();
}

QString initials(const QString& text) {
    const QStringList words = text.split(' ', Qt::SkipEmptyParts);
    return initial(words.value(0)) + initial(words.value(1));
}

QString watching_elsewhere_text() {
    return "Watching elsewhere";
}

QString format_count(qsizetype count) {
    return QLocale(QLocale::English).toString(count);
}

QString cut_list_text(qsizetype shown, const QString& plural) {
    if (shown == 0) return QString("The list of %1 goes on further than could be read.").arg(plural);
    return QString("The first %1 %2 are shown; there are more.").arg(format_count(shown), plural);
}

QString bounded_text(const QString& text) {
    if (text.size() <= most_shown_characters) return text;
    qsizetype cut = most_shown_characters - 1;
    if (text[cut - 1].isHighSurrogate()) --cut;
    return text.left(cut) + QChar(0x2026);
}

QString wrappable_text(const QString& text) {
    // Longer than any word of a language; the pieces are short enough for the narrowest tile.
    constexpr qsizetype longest_word = 24;
    constexpr qsizetype piece = 8;
    constexpr QChar zero_width_space(0x200B);
    const auto breaks = [&](QChar c) { return c.isSpace() || c == zero_width_space; };

    const QString bounded = bounded_text(text);
    // Breaks fall only between whole characters: never inside a surrogate pair, before a combining mark (as
    // in Thai, which needs no spaces) or inside an emoji sequence.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, bounded);
    const auto between_characters = [&](qsizetype position) {
        characters.setPosition(position);
        return characters.isAtBoundary();
    };
    QString broken;
    broken.reserve(bounded.size() + bounded.size() / piece);
    for (qsizetype start = 0; start < bounded.size();) {
        qsizetype end = start;
        while (end < bounded.size() && !breaks(bounded[end])) ++end;
        bool due = false;
        for (qsizetype i = start; i < end; ++i) {
            broken.append(bounded[i]);
            due = due || (end - start > longest_word && (i - start + 1) % piece == 0);
            if (!due || i + 1 == end || !between_characters(i + 1)) continue;
            broken.append(zero_width_space);
            due = false;
        }
        if (end < bounded.size()) broken.append(bounded[end]);
        start = end + 1;
    }
    return broken;
}

}  // namespace halvorune::desktop::kit
