// The rules that a form's fields are checked against.
#pragma once

#include <QRegularExpression>
#include <QString>

#include <functional>

namespace halvorune::desktop::kit {

// Empty when the text passes, else the message to show.
using Rule = std::function<QString(const QString& text)>;

// An empty text fails only `required`.
namespace validate {

Rule required(const QString& message);
// In UTF-16 code units.
Rule min_length(int least);
Rule max_length(int most);
// The whole text must match.
Rule pattern(const QRegularExpression& expression, const QString& message);
Rule email();
// No control or format characters.
Rule printable();
Rule integer_range(qint64 min, qint64 max);
// One visible line of at most so many code points. Emoji sequences are welcome.
Rule note(int max_code_points);

}  // namespace validate

}  // namespace halvorune::desktop::kit
