// What every HTTP client of the desktop needs: addresses, forms, and an answer that arrived whole.
// UI thread only.
#pragma once

#include <QFuture>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QUrl>
#include <QUrlQuery>

#include <optional>
#include <utility>
#include <vector>

#include "desktop/api/api_error.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace halvorune::desktop::api {

// A request is given up when no data has moved for this long.
inline constexpr int transfer_timeout_ms = 15'000;

// What one answer may take, however slowly or endlessly the server sends it.
struct AnswerLimits {
    qint64 most_body_bytes = 32 * 1024 * 1024;  // Far above any real answer.
    int deadline_ms = 90'000;                   // From sending to the last byte.
};

// The transfer time-out, and redirects followed only within the request's own origin (scheme, host and
// port), so that no token, password or body reaches another server.
void prepare_network(QNetworkAccessManager& network);

// A request whose answer `await_answer` can hold to its bound. It keeps to HTTP/1.1: over HTTP/2, Qt's
// network thread lets the server send on as soon as data arrives, not once it has been read, and so keeps
// all that an endless answer sends, whatever the reply's read-ahead bound.
QNetworkRequest bounded_request(const QUrl& url);

// Sends a request whose answer `await_answer` can hold to its bound from its first byte: see there.
QNetworkReply* send_bounded(QNetworkAccessManager& network, QNetworkRequest request, const QByteArray& verb,
                            const std::optional<QJsonObject>& body);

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

    bool succeeded() const { return http_status::is_success(status); }

    // Empty unless the body is a JSON object.
    QJsonObject json() const;
};

// Takes the reply over. The error is "network": no answer came, a success was cut off on its way, or the
// deadline passed; or "bad_response": the body grew past its bound. A redirect to another origin, which the
// manager of `prepare_network` asks about, is not followed: the answer is the redirect itself, without its
// body.
QFuture<Result<HttpAnswer>> await_answer(QNetworkReply* reply, AnswerLimits limits = {});

}  // namespace halvorune::desktop::api
