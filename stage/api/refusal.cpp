/*
 * Builds the refusals that operations throw and turns them into JSON answers, each with a request
 * id of its own.
 */
#include "stage/api/refusal.h"

#include <QJsonArray>

#include "stage/model/texts.h"

namespace halvorune::stage {
namespace {

// Carries the error twice: as a readable detail, and in `errors` for programs.
Refusal invalid(const QString& name, const QJsonObject& error) {
    return {status::unprocessable,
            "validation_failed",
            name + ": " + error["detail"].toString(),
            {{"errors", QJsonArray{error}}}};
}

}  // namespace

Refusal Refusal::forbidden(const QString& detail) {
    return {status::forbidden, "forbidden", detail};
}

Refusal Refusal::not_found(const QString& what) {
    return {status::not_found, "not_found", "No " + what};
}

// The key becomes a pointer into the body: "title" gives "/title".
Refusal Refusal::bad_field(const QString& key, const QString& detail) {
    return invalid(key, {{"pointer", '/' + key}, {"detail", detail}});
}

Refusal Refusal::bad_parameter(const QString& name, const QString& detail) {
    return invalid(name, {{"parameter", name}, {"detail", detail}});
}

HttpResponse Refusal::response() const {
    // Starting from `extra` lets the fixed keys below win over any of the same name.
    QJsonObject document = extra;
    document["code"] = code;
    document["detail"] = detail;
    document["request_id"] = new_id("REQ");
    return json_response(document, status);
}

}  // namespace halvorune::stage
