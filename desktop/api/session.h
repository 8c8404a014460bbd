// Who is signed in, as the screens see it. UI thread only.
#pragma once

#include <QObject>

#include <optional>

#include "desktop/api/role.h"

namespace halvorune::desktop::api {

class Session : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Both are empty while nobody is signed in.
    virtual QString email() const = 0;
    virtual QString access_token() const = 0;

    // Empty until the service has registered this install.
    virtual QString device_id() const = 0;

    virtual std::optional<Role> role_in(const QString& organisation_id) const = 0;

signals:
    // Somebody signed in or out, or the member's record or device changed.
    void changed();
};

}  // namespace halvorune::desktop::api
