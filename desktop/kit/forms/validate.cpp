#include "desktop/kit/forms/validate.h"

#include <algorithm>

#include "desktop/kit/forms/text_filter.h"

namespace halvorune::desktop::kit::validate {

namespace {

template <typename Passes>
Rule rule(Passes passes, const QString& message) {
    return [passes, message](const QString& text) { return passes(text) ? QString() : message; };
}

bool has_invisible_characters(QString text) {
    // The invisible characters that emoji are built with: joiners between two pictures, variation
    // selectors, and the tags of the flags of England, Scotland and Wales.
    static const QRegularExpression emoji_glue(
        R"((?<=\p{Extended_Pictographic}|\p{Extended_Pictographic}[\x{FE0F}\p{Emoji_Modifier}]))"
        R"(\x{200D}(?=\p{Extended_Pictographic}))"
        R"(|(?<=\p{Emoji})[\x{FE0E}\x{FE0F}])"
        R"(|(?<=\x{1F3F4})\x{E0067}\x{E0062})"
        R"((?:\x{E0065}\x{E006E}\x{E0067}|\x{E0073}\x{E0063}\x{E0074}|\x{E0077}\x{E006C}\x{E0073})\x{E007F})");
    static const QRegularExpression invisible(
        R"([\p{Cc}\p{Cf}\p{Cs}\p{Zl}\p{Zp}\p{Default_Ignorable_Code_Point}])");
    return !text.isValidUtf16() || text.remove(emoji_glue).contains(invisible);
}

bool has_ink(const QString& text) {
    // U+2800, the blank braille pattern, is a symbol that shows nothing.
    static const QRegularExpression ink(R"((?!\x{2800})[\p{L}\p{N}\p{P}\p{S}])");
    return text.contains(ink);
}

}  // namespace

Rule required(const QString& message) {
    return rule([](const QString& text) { return !text.trimmed().isEmpty(); }, message);
}

Rule min_length(int least) {
    return rule([least](const QString& text) { return text.isEmpty() || text.size() >= least; },
                QString("At least %1 characters.").arg(least));
}

Rule max_length(int most) {
    return rule([most](const QString& text) { return text.size() <= most; },
                QString("At most %1 characters.").arg(most));
}

Rule pattern(const QRegularExpression& expression, const QString& message) {
    const QRegularExpression whole(QRegularExpression::anchoredPattern(expression.pattern()),
                                   expression.patternOptions());
    return rule([whole](const QString& text) { return text.isEmpty() || text.contains(whole); }, message);
}

Rule email() {
    return pattern(QRegularExpression(R"([^\s@]+@[^\s@]+\.[^\s@]+)"), "That isn't an email address.");
}

Rule printable() {
    const auto hidden = [](QChar unit) {
        return unit.category() == QChar::Other_Control || unit.category() == QChar::Other_Format;
    };
    return rule([hidden](const QString& text) { return std::ranges::none_of(text, hidden); },
                "Remove the hidden characters.");
}

Rule integer_range(qint64 min, qint64 max) {
    return [min, max](const QString& text) -> QString {
        if (text.isEmpty()) return {};
        bool whole = false;
        const qint64 value = text.toLongLong(&whole);
        if (!whole) return "A whole number, please.";
        if (value < min || value > max)
            return QString("From %1 to %2.").arg(QString::number(min), QString::number(max));
        return {};
    };
}

Rule note(int max_code_points) {
    return [max_code_points](const QString& typed) -> QString {
        const QString text = typed.trimmed().normalized(QString::NormalizationForm_C);
        if (text.isEmpty()) return {};
        if (has_invisible_characters(text))
            return "A Note is one line of plain text, without control or invisible formatting characters.";
        if (!has_ink(text)) return "A Note must not be blank.";
        if (code_point_count(text) > max_code_points)
            return QString("A Note is at most %1 characters.").arg(max_code_points);
        return {};
    };
}

}  // namespace halvorune::desktop::kit::validate
