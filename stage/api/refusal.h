// How an operation says no. A refusal is thrown, so that an operation reads as its checks and then its work;
// the router catches it and nothing beyond sees one. Operations check first and change afterwards.
#pragma once

#include <QJsonObject>
#include <QString>

#include "stage/net/http.h"

namespace halvorune::stage {

struct Refusal {
    int status = status::bad_request;
    QString code;
    QString detail;
    QJsonObject extra;

    static Refusal forbidden(const QString& detail);
    static Refusal not_found(const QString& what);
    static Refusal bad_field(const QString& key, const QString& detail);
    static Refusal bad_parameter(const QString& name, const QString& detail);

    HttpResponse response() const;
};

}  // namespace halvorune::stage
