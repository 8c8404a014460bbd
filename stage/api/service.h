// What every operation works on.
#pragma once

#include <QUrl>

#include <functional>
#include <memory>

#include "stage/model/store.h"
#include "stage/net/push_server.h"
#include "stage/relay/relay.h"

namespace halvorune::stage {

inline const QString app_client_id = QStringLiteral("halvorune-local");

// The browser in which a Google sign-in happens, and the person at it.
struct Browser {
    QString google_account;
    bool declines_next = false;
};

struct Service {
    Options options;
    Settings settings;
    Store store;
    PushServer push{store, settings};
    std::unique_ptr<Relay> relay;
    Browser browser;
    QUrl api_url;
    std::function<void(const QString& email, const QString& code)> send_email;
};

}  // namespace halvorune::stage
