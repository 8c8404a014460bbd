#include "desktop/api/formats.h"

#include <QRegularExpression>

namespace halvorune::desktop::api {

bool check_id(const QString& text, const QString& prefix) {
    static const QRegularExpression identifier(QRegularExpression::anchoredPattern("[A-Z]{3}[a-z0-9]{15}"));
    return text.startsWith(prefix) && identifier.match(text).hasMatch();
}

QString time_text(std::int64_t time_ms) {
    return QDateTime::fromMSecsSinceEpoch(time_ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

QDateTime parse_time(const QString& text) {
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

QString normalise_email(const QString& email) {
    return email.trimmed().toLower();
}

}  // namespace halvorune::desktop::api
