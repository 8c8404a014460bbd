#include "desktop/kit/forms/text_filter.h"

namespace halvorune::desktop::kit {

namespace {

// One code unit, or the two of a surrogate pair.
QStringView first_character(QStringView text) {
    return text.first(text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate() ? 2 : 1);
}

bool is_line_break(QChar unit) {
    return unit == '\n' || unit == '\r' || unit == QChar::LineSeparator || unit == QChar::ParagraphSeparator;
}

// What stands for the character in the field; empty when it is dropped.
QStringView filtered(const TextFilter& filter, QStringView character) {
    const QChar unit = character.front();
    if (is_line_break(unit) && !filter.single_line) return u"\n";
    if (filter.single_line && filter.breaks_to_spaces && (is_line_break(unit) || unit == '\t')) return u" ";
    if (is_line_break(unit) || !character.isValidUtf16()) return {};
    if (!filter.restricts_characters()) return character;
    const bool allowed = filter.allowed
                             .match(character.toString(), 0, QRegularExpression::NormalMatch,
                                    QRegularExpression::AnchorAtOffsetMatchOption)
                             .hasMatch();
    return allowed ? character : QStringView();
}

}  // namespace

qsizetype TextFilter::length(QStringView text) const {
    return counts_code_points ? code_point_count(text) : text.size();
}

QString TextFilter::apply(QStringView text) const {
    QString result;
    qsizetype used = 0;
    while (!text.isEmpty()) {
        if (text.startsWith(u"\r\n")) text = text.sliced(1);
        const QStringView character = first_character(text);
        const QStringView kept = filtered(*this, character);
        used += length(kept);
        if (max_length > 0 && used > max_length) break;
        result += kept;
        text = text.sliced(character.size());
    }
    return result;
}

qsizetype code_point_count(QStringView text) {
    qsizetype count = 0;
    for (; !text.isEmpty(); text = text.sliced(first_character(text).size())) ++count;
    return count;
}

}  // namespace halvorune::desktop::kit
