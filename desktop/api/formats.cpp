#include "desktop/api/formats.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace halvorune::desktop::api {

bool check_id(const QString& text, const QString& prefix) {
    static const QRegularExpression identifier(QRegularExpression::anchoredPattern("[A-Z]{3}[a-z0-9]{15}"));
    return text.startsWith(prefix) && identifier.match(text).hasMatch();
}

bool is_watermark_code(const QString& text) {
    static const QRegularExpression code(QRegularExpression::anchoredPattern("[1-9][0-9]{7}"));
    return code.match(text).hasMatch();
}

QDateTime parse_time(const QString& text) {
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

QString normalise_email(const QString& email) {
    return email.trimmed().toLower();
}

QString cut_text(const QString& text, int most_characters) {
    qsizetype end = 0;
    for (int count = 0; count < most_characters && end < text.size(); ++count) {
        end += text[end].isHighSurrogate() ? 2 : 1;
    }
    return text.left(end);
}

QByteArray compact_json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

}  // namespace halvorune::desktop::api
