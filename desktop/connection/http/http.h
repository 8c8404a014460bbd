// What every HTTP client of the desktop needs: addresses, forms, and an answer that arrived whole.
// UI thread only.
#pragma once

#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

#include <utility>
#include <vector>

#include "desktop/api/api_error.h"

namespace halvorune::desktop::api {

// What one answer may take, however slowly or endlessly the server sends it.
struct AnswerLimits {
    qint64 most_body_bytes = 32 * 1024 * 1024;  // Far above any real answer.
    int deadline_ms = 90'000;                   // From sending to the last byte.
    int transfer_timeout_ms = 15'000;           // A request is given up when nothing has moved for this long.
    // Only the beginning of the body matters: past its bound it is cut there instead of refused, and an
    // answer whose connection ends before its body does is an answer still.
    bool partial_body = false;
};

// Whether two addresses have the same scheme, host and port.
bool same_origin(const QUrl& a, const QUrl& b);

// `path` begins with "/", may end in a query, and is already percent-encoded.
QUrl url_below(const QUrl& base, const QString& path);

// Queries and form bodies. QUrlQuery alone gets "+" wrong in both directions.
using FormItems = std::vector<std::pair<QString, QString>>;
QByteArray encode_form(const FormItems& items);
QUrlQuery decode_form(QString encoded);

// The value of the header X-Halvorune-Client.
QByteArray client_header(const QString& version);

// The member's text, unless it is empty or no text at all.
QString text_or(const QJsonValue& member, const QString& otherwise);

struct HttpAnswer {
    int status = http_status::no_answer;
    QByteArray body;
    QString request_id;
    QUrl redirected_to;  // Where a redirect that was not followed leads.

    bool succeeded() const { return http_status::is_success(status); }

    // Empty unless the body is a JSON object.
    QJsonObject json() const;
};

}  // namespace halvorune::desktop::api
