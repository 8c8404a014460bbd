// Which characters a text field keeps, and how many.
#pragma once

#include <QRegularExpression>
#include <QString>

namespace halvorune::desktop::kit {

struct TextFilter {
    int max_length = 0;          // 0 or less: no limit.
    QRegularExpression allowed;  // Tried on each character; an empty or invalid one allows all.
    bool single_line = true;
    bool breaks_to_spaces = false;
    bool counts_code_points = false;

    bool restricts_characters() const { return allowed.isValid() && !allowed.pattern().isEmpty(); }
    // In the unit of `max_length`.
    qsizetype length(QStringView text) const;
    QString apply(QStringView text) const;
};

// A surrogate pair counts once.
qsizetype code_point_count(QStringView text);

}  // namespace halvorune::desktop::kit
