// Turns the service's failures into sentences for the user.
#pragma once

#include <QMap>
#include <QStringList>

#include "desktop/api/api_error.h"

namespace halvorune::desktop::kit {

QString error_text(const api::ApiError& error);

struct FormFailure {
    QMap<QString, QString> fields;  // By the field's name at the service.
    QString message;                // Empty when the fields say it all.
};

FormFailure read_failure(const api::ApiResult& result, const QStringList& field_names);

}  // namespace halvorune::desktop::kit
