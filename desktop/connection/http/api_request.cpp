#include "desktop/connection/http/api_request.h"

#include <QUrl>

#include "desktop/connection/http/http.h"
#include "desktop/connection/http/operation_table.h"

namespace halvorune::desktop::api {
namespace {

template <typename... Texts>
ApiError bad_call(const char* format, const Texts&... texts) {
    return {.code = "bad_call", .message = QString(format).arg(texts...)};
}

QString to_text(std::string_view view) {
    return QString::fromUtf8(view.data(), std::ssize(view));
}

std::optional<QString> scalar_text(const QJsonValue& value) {
    if (value.isString()) return value.toString();
    if (value.isBool()) return value.toBool() ? "true" : "false";
    if (!value.isDouble()) return std::nullopt;
    const bool is_whole = static_cast<double>(value.toInteger()) == value.toDouble();
    return is_whole ? QString::number(value.toInteger()) : QString::number(value.toDouble());
}

// Qt's HTTP client tidies a path as it sends it, and takes a segment of a dot and one more character, such
// as ".e", for a step of the path, which it drops; and it decodes "%2E", so no encoding gets a dot past it.
bool is_sent_as_it_is(const QString& segment) {
    QUrl url;
    url.setPath("/a/" + segment + "/b");
    return url.toEncoded(QUrl::FullyEncoded | QUrl::NormalizePathSegments) ==
           url.toEncoded(QUrl::FullyEncoded);
}

// Takes the path parameters out of `params`.
Result<QString> fill_path(const OperationSpec& spec, QJsonObject& params) {
    QStringList segments = to_text(spec.path).split('/');
    for (QString& segment : segments) {
        if (!segment.startsWith('{')) continue;
        const QString name = segment.sliced(1).chopped(1);
        const QString text = scalar_text(params.take(name)).value_or("");
        segment = QUrl::toPercentEncoding(text);
        // Percent-encoding leaves dots alone, and as a segment they would lead to another path.
        if (text.isEmpty() || text == "." || text == ".." || !is_sent_as_it_is(segment)) {
            return bad_call("%1 needs the path parameter %2", to_text(spec.name), name);
        }
    }
    return segments.join('/');
}

Result<FormItems> query_items(const OperationSpec& spec, const QJsonObject& params) {
    FormItems items;
    for (const QString& key : params.keys()) {
        if (!spec.has_query_param(key.toStdString())) {
            return bad_call("%1 has no parameter %2", to_text(spec.name), key);
        }
        if (params[key].isNull()) continue;
        const std::optional<QString> text = scalar_text(params[key]);
        if (!text) return bad_call("%1: %2 must be a string, number or boolean", to_text(spec.name), key);
        items.emplace_back(key, *text);
    }
    return items;
}

}  // namespace

Result<ApiRequest> make_request(const QString& operation, const QJsonObject& params,
                                const QJsonObject& body) {
    const OperationSpec* spec = find_operation(operation.toStdString());
    if (!spec) return bad_call("No operation %1", operation);

    QJsonObject remaining = params;
    const Result<QString> path = fill_path(*spec, remaining);
    if (!path) return path.error();
    const Result<FormItems> query = query_items(*spec, remaining);
    if (!query) return query.error();
    if (spec->body == BodyRule::none && !body.isEmpty()) return bad_call("%1 takes no body", operation);

    ApiRequest request{.verb = to_text(spec->method).toLatin1(), .path = *path, .authenticated = true};
    if (!query->empty()) request.path += '?' + encode_form(*query);
    if (spec->body == BodyRule::always || !body.isEmpty()) request.body = body;
    return request;
}

}  // namespace halvorune::desktop::api
