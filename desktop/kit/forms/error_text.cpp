/*
 * Turns a failed API result into text for a form. read_failure matches each reported problem to a
 * field the form knows, and falls back on the general sentence of error_text for whatever it
 * cannot place.
 */
#include "desktop/kit/forms/error_text.h"

#include <QJsonArray>
#include <QJsonObject>

namespace halvorune::desktop::kit {

namespace {

QString as_sentence(const QString& detail) {
    QString text = detail.trimmed();
    if (text.isEmpty()) return text;
    text.front() = text.front().toUpper();
    // "is too long" becomes "Is too long."; text already ending in one of these marks keeps it.
    return QStringView(u".?!").contains(text.back()) ? text : text + '.';
}

QString field_name(const QJsonObject& problem) {
    const QString pointer = problem["pointer"].toString();
    if (pointer.isEmpty()) return problem["parameter"].toString();
    // "/email/0" gives "email": section 0 is the empty text before the first slash. A pointer
    // without a leading slash names no field.
    return pointer.startsWith('/') ? pointer.section('/', 1, 1) : QString();
}

}  // namespace

QString error_text(const api::ApiError& error) {
    using namespace api::http_status;
    if (error.status == no_answer) return "Can't reach Halvorune. Check your internet connection.";
    if (error.status == forbidden) return "Your Role no longer allows this.";
    if (error.status >= first_server_error) return "Something went wrong at Halvorune. Try again.";
    if (error.message.isEmpty()) return "That didn't work. Try again.";
    return error.message.endsWith('.') ? error.message : error.message + '.';
}

FormFailure read_failure(const api::ApiResult& result, const QStringList& field_names) {
    if (!result.error) return {};
    const api::ApiError& error = *result.error;
    if (error.status == api::http_status::no_answer)
        return {.message = "Can't reach Halvorune. Check your internet connection and try again."};
    if (api::is_retryable(api::RetryKind::no_answer_or_server_error, error))
        return {.message = error_text(error)};

    FormFailure failure;
    bool all_placed = true;
    for (const QJsonValue problem : result.value["errors"].toArray()) {
        const QString name = field_name(problem.toObject());
        const QString detail = as_sentence(problem["detail"].toString());
        if (name.isEmpty() || !field_names.contains(name) || detail.isEmpty()) {
            // One unplaced problem is enough to add the general message beside the field errors,
            // so it does not go unmentioned.
            all_placed = false;
        } else if (!failure.fields.contains(name)) {
            // The first problem of a field wins; later ones are dropped but still count as placed.
            failure.fields.insert(name, detail);
        }
    }
    if (failure.fields.isEmpty() || !all_placed) failure.message = error_text(error);
    return failure;
}

}  // namespace halvorune::desktop::kit
